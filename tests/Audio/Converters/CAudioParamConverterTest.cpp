#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterLog.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::setRange;
using zem_test::text;

namespace {

// Positions at the ends of the normalised range and a hair inside and outside them, among them
// the float values hosts send next to 0 and 1.
constexpr double kEdges[] = {0.0, 1.0, 1e-12, 1.0 - 1e-12, double(1.1920929e-7f), double(0.99999994f), -1e-9, 1.0 + 1e-9};

struct CMapping
{
	std::string name;
	const CAudioParamConverter* converter;
	const CAudioParamInfo* info;
	std::int32_t component;
};

// Every real-valued component of every parameter definition in the tree below `object`.
void collectDefinitions(const CObject* object, std::vector<CMapping>& mappings)
{
	if (const auto* definition = dynamic_cast<const CAudioParamDef*>(object))
	{
		const CAudioParamInfo& info = definition->getInfo();
		const std::int32_t ranged = std::min({info.elementSize, info.converters.count(), info.minValues.count(), info.maxValues.count()});
		for (std::int32_t j = 0; info.dataType == kParamDataReal && j < ranged; ++j)
			if (info.converters[j] != nullptr)
				mappings.push_back({text(object->getFullName()) + " component " + std::to_string(j), info.converters[j], &info, j});
	}
	for (int i = 0; i < object->getChildCount(); ++i)
		collectDefinitions(object->getChild(i), mappings);
}

} // namespace

// A normalised position, also one a hair past 0 or 1, maps to a value within the component's
// range: a value a rounding hair past an end (tan(atan(max)) is not max) is refused when a state
// holding it is read back. Every parameter definition of the plug-in, and the mapping options its
// definitions do not use.
TEST(CAudioParamConverter, EveryMappingKeepsTheNormalisedRangeWithinTheValueRange)
{
	zem_test::CConverterTree tree;
	std::vector<CMapping> mappings;
	collectDefinitions(tree.root, mappings);
	ASSERT_GT(mappings.size(), 40u);
	ASSERT_TRUE(std::any_of(mappings.begin(), mappings.end(), [](const CMapping& m) {
		return m.name.find("modKespCompressor.ratio") != std::string::npos;
	}));

	const auto* logTime = tree.create<CAudioParamConverterTime>("audio:cvt-time", {{"scale", "0.001"}, {"is-log", "true"}});
	const auto* exactTime = tree.create<CAudioParamConverterTime>("audio:cvt-time", {{"scale", "0.001"}, {"is-exact", "true"}});
	const auto* power2 = tree.create<CAudioParamConverterLog>("audio:cvt-freq", {{"scale-power", "2"}});
	const auto* split = tree.create<CAudioParamConverterLog>("audio:cvt-gain", {{"decimals", "1"}, {"scale-threshold", "0.5"}});
	ASSERT_TRUE(logTime && exactTime && power2 && split);
	const struct
	{
		const char* name;
		const CAudioParamConverter* converter;
		double min;
		double max;
	} extra[] = {
		{"log time", logTime, 0.00001, 0.3},
		{"exact time", exactTime, 0.0001, 0.7},
		{"frequency, power 2", power2, 20.0, 20000.0},
		{"gain split at 0.5", split, 0.001, 1000.0},
		{"ratio, upward", tree.converter<CAudioParamConverter>("ratio"), 0.05, 4.0},
		{"real, 0.1 to 0.7", tree.converter<CAudioParamConverter>("real"), 0.1, 0.7},
	};
	std::vector<CAudioParamInfo> extraInfos(std::size(extra));
	for (std::size_t i = 0; i < std::size(extra); ++i)
	{
		ASSERT_NE(extra[i].converter, nullptr) << extra[i].name;
		setRange(extraInfos[i], extra[i].min, extra[i].max);
		mappings.push_back({extra[i].name, extra[i].converter, &extraInfos[i], 0});
	}

	for (const CMapping& m : mappings)
	{
		const double min = m.info->minValues[m.component];
		const double max = m.info->maxValues[m.component];
		for (const double x : kEdges)
		{
			const double value = m.converter->normalizedToValue(*m.info, m.component, x);
			EXPECT_TRUE(value >= std::min(min, max) && value <= std::max(min, max))
				<< m.name << " at " << x << ": " << value << " outside " << min << " to " << max;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
