#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace zem_bench {

// Reports samples per second and the time per sample ("ns/sample") of a loop that processes
// `samplesPerIteration` samples each time round.
inline void countSamples(benchmark::State& state, std::int64_t samplesPerIteration)
{
	state.SetItemsProcessed(state.iterations() * samplesPerIteration);
	state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * double(samplesPerIteration),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace zem_bench
