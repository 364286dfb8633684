#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include "Audio/CBucketTable.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "support/FilterGenSupport.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;
using zem_test::design;

TEST(CAudioFilterLPHP1Gen, CoefficientsAndMagnitudes)
{
	zem_test::CConverterTree tree;
	struct Case
	{
		const char* type;
		double magnitudeAt1k;
		const char* kernel;
	};
	CBucketTable context;
	for (const Case& c : {Case{"0", 0.7071068, "MIRVO_fltlp1"}, Case{"1", 0.6623705, "MIRVO_flthp1"},
			 Case{"2", 0.7079458, "MIRVO_flthp1g"}})
	{
		std::string error;
		auto* gen = tree.create<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", c.type}}, &error);
		ASSERT_EQ(error, "");
		const auto chain = design(gen, CFilterValues({{"freq", 1000.0}}), 48000.0, &context);
		ASSERT_EQ(chain->stageCount(), 1);
		EXPECT_NEAR(std::abs(zem_test::chainResponse(*chain, 1000.0, 48000.0)), c.magnitudeAt1k, 5e-8) << c.type;
		const MIRVOKernelSet* set = chain->stages[0]->kernelSet;
		ASSERT_NE(set, nullptr);
		EXPECT_EQ(std::string(set->processKernel->name), c.kernel);
		EXPECT_EQ(std::string(set->initKernel->name), "MIRVO_fltlphp1i");
		EXPECT_EQ(std::string(set->updateKernel->name), "MIRVO_fltlphp1u");
		EXPECT_EQ(set->stateBytes, 128);
	}
	const CAudioFilterGen* lowPass = zem_test::sharedGenerator(tree, "lp1");
	const auto quarter = design(lowPass, CFilterValues({{"freq", 12000.0}}), 48000.0);
	const CAudioFilterStage& stage = *quarter->stages[0];
	EXPECT_NEAR(stage.coeffA[0], 0.7320508, 5e-8);
	EXPECT_EQ(stage.coeffA[1], 0.0);
	EXPECT_NEAR(stage.coeffB[0], -0.2679492, 5e-8);
	const auto nyquist = design(lowPass, CFilterValues({{"freq", 24000.0}}), 48000.0);
	ASSERT_EQ(nyquist->stageCount(), 1);
	EXPECT_NEAR(nyquist->stages[0]->coeffA[0], 0.8284271, 5e-8);
	EXPECT_EQ(design(lowPass, CFilterValues({{"freq", 24001.0}}), 48000.0)->stageCount(), 0);
	EXPECT_EQ(design(lowPass, CFilterValues({{"gain", 1.0}}), 48000.0)->stageCount(), 0);
	std::string error;
	EXPECT_EQ(tree.create<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "3"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid filter type '3' specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
