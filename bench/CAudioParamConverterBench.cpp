/*
 * Times two conversions, value to text and normalized position to value, for eight converter
 * classes. On its first call kind() builds a table that pairs each converter with a range and a
 * sample value, and later calls reuse it. The benchmark argument, 0 to 7, picks the row and also
 * the label in kKindNames, so the table, the ranges and the labels must keep the same order.
 */
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/CErrorChain.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// A converter of that class with its attributes, initialised as the loader would.
template <typename T>
T* makeConverter(std::initializer_list<std::pair<const char*, const char*>> attrs)
{
	// The attributes are set before init() and initChilds() run. An error in any step is logged
	// and released, and the converter is returned all the same.
	T* converter = zemNew<T>();
	for (const auto& [name, value] : attrs)
		CErrorChain::logAndRelease(converter->setAttr(CString(name), CString(value), true));
	CErrorChain::logAndRelease(converter->init());
	CErrorChain::logAndRelease(converter->initChilds());
	return converter;
}

// The sample value feeds only the text benchmark; the other one sweeps its own input and needs
// just the range in info.
struct CKind
{
	CAudioParamConverter* converter;
	CAudioParamInfo info;
	double value;
};

CKind& kind(int index)
{
	static CKind kinds[] = {
		{makeConverter<CAudioParamConverterGain>({{"decimals", "1"}}), {}, 0.5},
		{makeConverter<CAudioParamConverterFreq>({}), {}, 1234.5},
		{makeConverter<CAudioParamConverterRatio>({{"decimals", "2"}}), {}, 0.25},
		{makeConverter<CAudioParamConverterTime>({{"scale", "0.001"}}), {}, 0.02555},
		{makeConverter<CAudioParamConverterReal>({{"decimals", "2"}}), {}, 123.456},
		{makeConverter<CAudioParamConverterPercent>({}), {}, 0.123},
		{makeConverter<CAudioParamConverterBW>({}), {}, 1.5},
		{makeConverter<CAudioParamConverterEnum>({{"state-names", "Off;Peaking;Lo-shelf"}}), {}, 2},
	};
	// kind() runs again for every benchmark start. Without this flag each call would add one more
	// minimum and maximum to every row.
	static bool ranged = false;
	if (!ranged)
	{
		ranged = true;
		// One pair per row of kinds. The third, for the ratio, runs downwards from 0.999 to 0.05,
		// and the last, 0 to 2, covers the three state names.
		const double ranges[][2] = {{0.001, 10}, {20, 20000}, {0.999, 0.05}, {0.0001, 5}, {-1000, 1000}, {0, 1},
			{0.1, 4}, {0, 2}};
		for (int i = 0; i < 8; ++i)
		{
			kinds[i].info.minValues.add(ranges[i][0]);
			kinds[i].info.maxValues.add(ranges[i][1]);
		}
	}
	return kinds[index];
}

const char* const kKindNames[] = {"Gain", "Freq", "Ratio", "Time", "Real", "Percent", "BW", "Enum"};

void BM_ValueToText(benchmark::State& state)
{
	CKind& k = kind(static_cast<int>(state.range(0)));
	state.SetLabel(kKindNames[state.range(0)]);
	for (auto _ : state)
		benchmark::DoNotOptimize(k.converter->valueToText(k.info, 0, nullptr, 0, k.value));
}
BENCHMARK(BM_ValueToText)->DenseRange(0, 7);

void BM_NormalizedToValue(benchmark::State& state)
{
	// Fetched before the loop, so building the table is not timed.
	CKind& k = kind(static_cast<int>(state.range(0)));
	state.SetLabel(kKindNames[state.range(0)]);
	double x = 0.0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(k.converter->normalizedToValue(k.info, 0, x));
		// Sweeps the normalized range in about a thousand steps, then starts again at 0.
		x = x < 1.0 ? x + 0.001 : 0.0;
	}
}
BENCHMARK(BM_NormalizedToValue)->DenseRange(0, 7);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
