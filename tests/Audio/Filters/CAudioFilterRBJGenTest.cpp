#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Audio/CBucketTable.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "support/FilterGenSupport.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;
using zem_test::chainDecibels;
using zem_test::design;

namespace {

class CAudioFilterRBJGenTest : public ::testing::Test
{
protected:
	// A generator of the type, with one flag attribute set to true.
	CAudioFilterRBJGen* make(const char* type, const char* flag = nullptr)
	{
		std::string error;
		CAudioFilterRBJGen* gen = flag != nullptr
			? tree.create<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", type}, {flag, "true"}}, &error)
			: tree.create<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", type}}, &error);
		EXPECT_EQ(error, "");
		return gen;
	}

	zem_test::CConverterTree tree;
};

} // namespace

TEST_F(CAudioFilterRBJGenTest, LowPassAtAQuarterOfTheRate)
{
	const auto chain = design(make("0"), CFilterValues::band(12000.0, 0.0, 1.0), 48000.0);
	ASSERT_EQ(chain->stageCount(), 1);
	const CAudioFilterStage& stage = *chain->stages[0];
	ASSERT_EQ(stage.coeffA.count(), 3);
	ASSERT_EQ(stage.coeffB.count(), 2);
	EXPECT_NEAR(stage.coeffA[0], 0.31812929, 5e-9);
	EXPECT_NEAR(stage.coeffA[1], 0.63625857, 5e-9);
	EXPECT_NEAR(stage.coeffA[2], 0.31812929, 5e-9);
	EXPECT_LT(std::fabs(stage.coeffB[0]), 1e-15);
	EXPECT_NEAR(stage.coeffB[1], 0.27251714, 5e-9);
	EXPECT_EQ(stage.kernelSet, nullptr);
}

TEST_F(CAudioFilterRBJGenTest, SharedDesignsRespondAsTheCookbookSays)
{
	struct Case
	{
		const char* name;
		double gainDb;
		double bw;
		double freq;
		double expectedDb;
		double tolerance;
	};
	for (const Case& c : {Case{"lp2_rbj2", 0.0, 2.0, 1000.0, -3.5218, 5e-5}, Case{"lp2_rbj2", 0.0, 2.0, 100.0, -0.0112, 5e-5},
			 Case{"lp2_rbj2", 0.0, 2.0, 10000.0, -42.746, 5e-4}, Case{"lp2_rbj", 0.0, 2.0, 1000.0, -3.5505, 5e-5},
			 Case{"ls_rbj2", 6.0, 1.0, 0.0, 6.0, 5e-4}, Case{"ls_rbj2", 6.0, 1.0, 24000.0, 0.0, 5e-4},
			 Case{"ls_rbj2", 6.0, 1.0, 1000.0, 3.0, 5e-4}, Case{"hs_rbj2", 6.0, 1.0, 0.0, 0.0, 5e-4},
			 Case{"hs_rbj2", 6.0, 1.0, 24000.0, 6.0, 5e-4}, Case{"hs_rbj2", 6.0, 1.0, 1000.0, 3.0, 5e-4}})
	{
		const auto chain = design(zem_test::sharedGenerator(tree, c.name), CFilterValues::band(1000.0, c.gainDb, c.bw), 48000.0);
		ASSERT_EQ(chain->stageCount(), 1) << c.name;
		EXPECT_NEAR(chainDecibels(*chain, c.freq, 48000.0), c.expectedDb, c.tolerance) << c.name << " at " << c.freq;
	}
	// At 0 dB a shelf is the identity.
	for (const char* name : {"ls_rbj", "hs_rbj2"})
	{
		const auto chain = design(zem_test::sharedGenerator(tree, name), CFilterValues::band(3000.0, 0.0, 1.5), 44100.0);
		const CAudioFilterStage& stage = *chain->stages[0];
		EXPECT_EQ(stage.coeffA[0], 1.0) << name;
		EXPECT_EQ(stage.coeffA[1], stage.coeffB[0]) << name;
		EXPECT_EQ(stage.coeffA[2], stage.coeffB[1]) << name;
	}
}

// Every type picks the process kernel of its shape; inversion concerns the pass filters only.
TEST_F(CAudioFilterRBJGenTest, TypesKernelsAndInversion)
{
	const char* kernels[CAudioFilterRBJGen::kTypeCount] = {"MIRVO_fltbiqlp", "MIRVO_fltbiqhp", "MIRVO_fltbiqbp",
		"MIRVO_fltbiqbp", "MIRVO_fltbiqnotch", "MIRVO_fltbiqcommon", "MIRVO_fltbiqcommon", "MIRVO_fltbiqcommon",
		"MIRVO_fltbiqcommon", "MIRVO_fltbiqcommon", "MIRVO_fltbiqcommon"};
	CBucketTable context;
	const CFilterValues values = CFilterValues::band(2500.0, 4.0, 0.8);
	for (int type = 0; type < CAudioFilterRBJGen::kTypeCount; ++type)
	{
		const std::string text = std::to_string(type);
		const auto plain = design(make(text.c_str()), values, 48000.0, &context);
		const auto inverted = design(make(text.c_str(), "is-inverted"), values, 48000.0);
		ASSERT_EQ(plain->stageCount(), 1);
		ASSERT_NE(plain->stages[0]->kernelSet, nullptr);
		EXPECT_EQ(std::string(plain->stages[0]->kernelSet->processKernel->name), kernels[type]) << type;
		EXPECT_EQ(std::string(plain->stages[0]->kernelSet->initKernel->name), "MIRVO_fltbiqi");
		EXPECT_EQ(std::string(plain->stages[0]->kernelSet->updateKernel->name), "MIRVO_fltbiqu");
		EXPECT_EQ(plain->stages[0]->kernelSet->stateBytes, 224);
		const double sign = type <= 1 ? -1.0 : 1.0;
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(inverted->stages[0]->coeffA[i], sign * plain->stages[0]->coeffA[i]) << type;
		EXPECT_EQ(inverted->stages[0]->coeffB[1], plain->stages[0]->coeffB[1]);
	}
	// Type 9 is an all-pass; type 10 passes DC and inverts Nyquist.
	const auto allPass = design(make("9"), values, 48000.0);
	for (double f : {100.0, 2500.0, 15000.0})
		EXPECT_NEAR(std::abs(zem_test::chainResponse(*allPass, f, 48000.0)), 1.0, 1e-12);
	const auto flip = design(make("10"), values, 48000.0);
	EXPECT_NEAR(zem_test::chainResponse(*flip, 0.0, 48000.0).real(), 1.0, 1e-12);
	EXPECT_NEAR(zem_test::chainResponse(*flip, 24000.0, 48000.0).real(), -1.0, 1e-12);
}

TEST_F(CAudioFilterRBJGenTest, BandwidthReadings)
{
	// With "is-gain-q" the gain is the Q and still sets A.
	const auto byGain = design(make("6", "is-gain-q"), CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 9.0}}), 48000.0);
	const auto byQ = design(make("6", "is-q"), CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 2.0}}), 48000.0);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(byGain->stages[0]->coeffA[i], byQ->stages[0]->coeffA[i]);
	EXPECT_NEAR(chainDecibels(*byQ, 1000.0, 48000.0), 20.0 * std::log10(2.0), 1e-9);
}

TEST_F(CAudioFilterRBJGenTest, MissingValuesOrTooHighAFrequencyDesignNothing)
{
	CAudioFilterRBJGen* gen = make("0");
	EXPECT_EQ(design(gen, CFilterValues::band(24000.0, 0.0, 1.0), 48000.0)->stageCount(), 1);
	EXPECT_EQ(design(gen, CFilterValues::band(24000.001, 0.0, 1.0), 48000.0)->stageCount(), 0);
	EXPECT_EQ(design(gen, CFilterValues({{"freq", 1000.0}, {"bw", 1.0}}), 48000.0)->stageCount(), 0);
	EXPECT_EQ(design(gen, CFilterValues({{"freq", 1000.0}, {"gain", 1.0}}), 48000.0)->stageCount(), 0);
	// A position outside the values counts as missing.
	CFilterValues shifted = CFilterValues::band(1000.0, 0.0, 1.0);
	shifted.names.findOrInsert(CString("bw"))->value = 3;
	EXPECT_EQ(design(gen, shifted, 48000.0)->stageCount(), 0);
	std::string error;
	EXPECT_EQ(tree.create<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "11"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid filter type '11' specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
