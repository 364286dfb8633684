/*
 * Measures the throughput of CWriteSeqBuffer's two compressed writes on 256-byte and 64 KB inputs.
 * Both get the same repeatable data from sample(), and the rate counts input bytes, not compressed
 * ones.
 */
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace ZEM_UNITY_ID {
namespace {

namespace {

zem::CBuffer<std::uint8_t> sample(int size)
{
	zem::CBuffer<std::uint8_t> data;
	data.reset(size);
	std::uint32_t state = 12345;
	for (int i = 0; i < size; ++i)
	{
		state = state * 1103515245u + 12345u;
		// Noise of 0 to 8 on a base that rises by one every 64 bytes: at i = 640 the values lie
		// between 10 and 18. In long inputs the cast wraps the sum at 256.
		data[i] = static_cast<std::uint8_t>((state >> 24) % 9 + i / 64);
	}
	return data;
}

} // namespace

static void BM_COutputStreamWriteCompressedData(benchmark::State& state)
{
	const auto data = sample(static_cast<int>(state.range(0)));
	zem::CWriteSeqBuffer sink;
	for (auto _ : state)
	{
		// Emptied each round so that the output does not pile up over the iterations.
		sink.reset();
		zem::CErrorChain::release(sink.writeCompressedData(data, 0x73727061));
	}
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_COutputStreamWriteCompressedData)->Arg(256)->Arg(65536);

static void BM_COutputStreamWriteCompressedDataVrex(benchmark::State& state)
{
	const auto data = sample(static_cast<int>(state.range(0)));
	zem::CWriteSeqBuffer sink;
	for (auto _ : state)
	{
		sink.reset();
		zem::CErrorChain::release(sink.writeCompressedDataVrex(data, 0));
	}
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_COutputStreamWriteCompressedDataVrex)->Arg(256)->Arg(65536);

} // namespace
} // namespace ZEM_UNITY_ID
