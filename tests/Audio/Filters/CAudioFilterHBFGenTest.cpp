#include "Audio/Filters/CAudioFilterHBFGen.h"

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

// The oversampling half-bands: kernels by section count, -3 dB at a quarter of the rate, stop
// bands as named and a flat pass band.
TEST(CAudioFilterHBFGen, OversamplingDesigns)
{
	zem_test::CConverterTree tree;
	struct Case
	{
		const char* name;
		std::int32_t sections;
		const char* kernel;
		std::int32_t stateBytes;
		double stopFrom;
		double stopDb;
	};
	CBucketTable context;
	for (const Case& c : {Case{"hbf159t12", 5, "MIRVO_flthbf10", 480, 0.2917, -159.0},
			 Case{"hbf151t8", 4, "MIRVO_flthbf8", 400, 0.3125, -151.0}})
	{
		const auto chain = design(zem_test::sharedGenerator(tree, c.name), CFilterValues({}), 96000.0, &context);
		ASSERT_EQ(chain->stageCount(), 1);
		const CAudioFilterStage& stage = *chain->stages[0];
		EXPECT_EQ(stage.coeffA.count(), c.sections);
		EXPECT_EQ(stage.coeffB.count(), c.sections);
		ASSERT_NE(stage.kernelSet, nullptr);
		EXPECT_EQ(std::string(stage.kernelSet->processKernel->name), c.kernel);
		EXPECT_EQ(stage.kernelSet->updateKernel, stage.kernelSet->initKernel);
		EXPECT_EQ(stage.kernelSet->stateBytes, c.stateBytes);
		EXPECT_NEAR(std::abs(zem_test::chainResponse(*chain, 0.25, 1.0, true)), std::sqrt(0.5), 1e-6) << c.name;
		double worstStop = -1000.0;
		for (double f = c.stopFrom; f <= 0.5; f += 0.0005)
			worstStop = std::max(worstStop, zem_test::chainDecibels(*chain, f, 1.0, true));
		EXPECT_LE(worstStop, c.stopDb) << c.name;
		double ripple = 0.0;
		for (double f = 0.0; f <= 0.5 - c.stopFrom; f += 0.0005)
			ripple = std::max(ripple, std::fabs(zem_test::chainDecibels(*chain, f, 1.0, true)));
		EXPECT_LT(ripple, 1e-6) << c.name;
	}
}

TEST(CAudioFilterHBFGen, CoefficientListsAndTheirErrors)
{
	zem_test::CConverterTree tree;
	std::string error;
	auto* gapped = tree.create<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", "0.1,,0.2"}, {"b", "0.3,0.4"}}, &error);
	ASSERT_EQ(error, "");
	EXPECT_EQ(gapped->listA.count(), 2);
	EXPECT_EQ(gapped->listA[1], 0.2);
	CBucketTable context;
	const auto chain = design(gapped, CFilterValues({}), 48000.0, &context);
	EXPECT_EQ(std::string(chain->stages[0]->kernelSet->processKernel->name), "MIRVO_flthbf4");

	auto* word = tree.create<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", "0.1,x"}, {"b", "0.3,0.4"}}, &error);
	ASSERT_EQ(error, "");
	EXPECT_EQ(word->listA[1], 0.0);

	struct Case
	{
		const char* a;
		const char* b;
		const char* message;
	};
	for (const Case& c : {Case{"", "0.1", "Not enough 'a' coefficients defined."},
			 Case{"0.1", ",", "Not enough 'b' coefficients defined."},
			 Case{"1,2,3,4,5", "1,2,3,4", "Coefficient count should match in 'a' and 'b' coefficient lists."},
			 Case{"1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,9", "At most 8 'a' and 'b' coefficients are supported."}})
	{
		EXPECT_EQ(tree.create<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", c.a}, {"b", c.b}}, &error), nullptr);
		EXPECT_EQ(error, c.message);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
