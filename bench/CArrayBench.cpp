/*
 * Times filling a CArray and a CPtrList with 8 or 1000 numbers; the container is built and
 * destroyed within each timed iteration.
 */
#include "Core/CArray.h"
#include "Core/CPtrList.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

static void BM_CArrayAdd(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		// Declared inside the loop, so that every iteration starts from an empty array instead of
		// one already grown.
		zem::CArray<int> array;
		for (int i = 0; i < count; ++i)
			*array.add() = i;
		benchmark::DoNotOptimize(array.items());
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CArrayAdd)->Arg(8)->Arg(1000);

static void BM_CPtrListAddNew(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		zem::CPtrList<long> list;
		for (int i = 0; i < count; ++i)
			*list.addNew() = i;
		benchmark::DoNotOptimize(list.at(0));
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CPtrListAddNew)->Arg(8)->Arg(1000);

} // namespace
} // namespace ZEM_UNITY_ID
