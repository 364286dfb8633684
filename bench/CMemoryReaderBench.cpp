#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

// Field-by-field reads of 4-byte values, the way stored formats are parsed from memory.
static void BM_CMemoryReaderReadInt32(benchmark::State& state)
{
	const std::vector<std::uint8_t> bytes(4096, 1);
	for (auto _ : state)
	{
		zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		std::int32_t sum = 0;
		for (int i = 0; i < 1024; ++i)
		{
			std::int32_t value = 0;
			if (zem::CErrorChain* error = reader.read(&value, 4))
				zem::CErrorChain::release(error);
			sum += value;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CMemoryReaderReadInt32);

// Small records into the inline first block: the message-building path, no allocation.
static void BM_CWriteSeqBufferSmallWrites(benchmark::State& state)
{
	for (auto _ : state)
	{
		zem::CWriteSeqBuffer buffer;
		for (std::int32_t i = 0; i < 200; ++i)
			zem::CErrorChain::release(buffer.write(&i, 4));
		benchmark::DoNotOptimize(buffer.getSize());
	}
	state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CWriteSeqBufferSmallWrites);

} // namespace
} // namespace ZEM_UNITY_ID
