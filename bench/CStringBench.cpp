/*
 * Times four string operations on fixed inputs: appending single characters, comparing, parsing a
 * number and splitting. Results pass through DoNotOptimize so that the compiler cannot drop the
 * measured work.
 */
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

static void BM_CStringAppendChar(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		// A new string per iteration keeps growth from empty in the measured time.
		zem::CString text;
		for (int i = 0; i < count; ++i)
			text.appendChar('x');
		benchmark::DoNotOptimize(text.narrowChars());
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CStringAppendChar)->Arg(16)->Arg(1000);

static void BM_CStringCompareEqualLength(benchmark::State& state)
{
	const zem::CString a("attribute.name.of.some.object.in.a.tree");
	// Differs from the first string only in its last character, so neither length nor prefix
	// settles the comparison early.
	const zem::CString b("attribute.name.of.some.object.in.a.trex");
	for (auto _ : state)
		benchmark::DoNotOptimize(zem::CString::compare(a, b));
}
BENCHMARK(BM_CStringCompareEqualLength);

static void BM_CStringParseDouble(benchmark::State& state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(zem::parseDouble("-1234.5678e-2"));
}
BENCHMARK(BM_CStringParseDouble);

static void BM_CStringSplit(benchmark::State& state)
{
	// Eight fields, the third one empty.
	const zem::CString text("alpha,beta,,gamma,delta,epsilon,zeta,eta");
	zem::CStringList pieces;
	for (auto _ : state)
	{
		text.split(pieces, ',', true, true);
		benchmark::DoNotOptimize(pieces.count());
	}
}
BENCHMARK(BM_CStringSplit);

} // namespace
} // namespace ZEM_UNITY_ID
