#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include "support/FilterGenSupport.h"
#include "support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;
using zem_test::chainDecibels;
using zem_test::design;

// The key filter's peaking type: flat at DC, exactly the gain at the centre.
TEST(CAudioFilterMagnusGen, PeakingMeetsItsGainAtTheCentre)
{
	zem_test::CConverterTree tree;
	const CAudioFilterGen* peak = zem_test::sharedGenerator(tree, "peak_magnusB");
	struct Case
	{
		double freq;
		double gainDb;
		double bw;
	};
	for (const Case& c : {Case{1000.0, 6.0, 2.0}, Case{1000.0, -12.0, 1.0}, Case{24.9, 3.6, 5.0}, Case{19000.0, 2.9, 1.79}})
	{
		const auto chain = design(peak, CFilterValues::band(c.freq, c.gainDb, c.bw), 48000.0);
		ASSERT_EQ(chain->stageCount(), 1);
		EXPECT_NEAR(chainDecibels(*chain, 0.0, 48000.0), 0.0, 5e-5) << c.freq;
		EXPECT_NEAR(chainDecibels(*chain, c.freq, 48000.0), c.gainDb, 1e-6) << c.freq;
	}
	const auto high = design(peak, CFilterValues::band(19000.0, 2.9, 1.79), 48000.0);
	EXPECT_NEAR(chainDecibels(*high, 24000.0, 48000.0), 2.5685, 5e-5);

	// 0 dB designs the 0.999 case: close to the identity everywhere.
	const auto flat = design(peak, CFilterValues::band(1000.0, 0.0, 2.0), 48000.0);
	for (double f = 0.0; f <= 24000.0; f += 50.0)
		ASSERT_LE(std::fabs(chainDecibels(*flat, f, 48000.0)), 0.009) << f;
	// The narrowed key-filter peaking keeps frequency and gain.
	const auto fixed = design(zem_test::sharedGenerator(tree, "peak_magnusB_fixed"), CFilterValues::band(1000.0, 6.0, 2.0), 48000.0);
	EXPECT_NEAR(chainDecibels(*fixed, 1000.0, 48000.0), 6.0, 1e-6);
	const auto narrowed = design(peak, CFilterValues::band(1000.0, 6.0, 2.0 * 0.924825), 48000.0);
	EXPECT_EQ(fixed->stages[0]->coeffA[0], narrowed->stages[0]->coeffA[0]);
}

TEST(CAudioFilterMagnusGen, BandPassPassesTheCentreAndBlocksDC)
{
	zem_test::CConverterTree tree;
	const CAudioFilterGen* band = zem_test::sharedGenerator(tree, "bp2_magnusA");
	const auto chain = design(band, CFilterValues::band(1000.0, 0.0, 1.0), 48000.0);
	ASSERT_EQ(chain->stageCount(), 1);
	const CAudioFilterStage& stage = *chain->stages[0];
	EXPECT_NEAR(stage.coeffA[0] + stage.coeffA[1] + stage.coeffA[2], 0.0, 1e-15);
	EXPECT_NEAR(chainDecibels(*chain, 1000.0, 48000.0), 0.0, 5e-4);
	EXPECT_NEAR(chainDecibels(*chain, 1000.0 / std::sqrt(2.0), 48000.0), -3.012, 5e-4);
	// Gain scales the numerator only (the raw gain, not the 0.999 case).
	const auto doubled = design(band, CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}}), 48000.0);
	const auto unity = design(band, CFilterValues({{"freq", 1000.0}, {"gain", 1.0}, {"bw", 1.0}}), 48000.0);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(doubled->stages[0]->coeffA[i], 2.0 * unity->stages[0]->coeffA[i]);
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(doubled->stages[0]->coeffB[i], unity->stages[0]->coeffB[i]);
}

// Every engine, peaking and band-pass: finite stable designs with their gains at the centre.
TEST(CAudioFilterMagnusGen, EnginesAndLimits)
{
	zem_test::CConverterTree tree;
	for (int type = 0; type < CAudioFilterMagnusGen::kTypeCount; ++type)
	{
		const std::string text = std::to_string(type);
		std::string error;
		auto* gen = tree.create<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", text.c_str()}}, &error);
		ASSERT_EQ(error, "");
		for (double freq : {60.0, 1000.0, 12000.0, 20000.0})
		{
			const auto chain = design(gen, CFilterValues::band(freq, type < 3 ? 9.0 : 0.0, 1.0), 48000.0);
			ASSERT_EQ(chain->stageCount(), 1);
			const CAudioFilterStage& s = *chain->stages[0];
			// Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
			EXPECT_LT(std::fabs(s.coeffB[1]), 1.0) << type << " " << freq;
			EXPECT_LT(std::fabs(s.coeffB[0]), 1.0 + s.coeffB[1]) << type << " " << freq;
			if (freq <= 12000.0)
			{
				EXPECT_NEAR(chainDecibels(*chain, freq, 48000.0), type < 3 ? 9.0 : 0.0, 0.05) << type << " " << freq;
			}
		}
		EXPECT_EQ(design(gen, CFilterValues::band(24000.5, 3.0, 1.0), 48000.0)->stageCount(), 0);
		EXPECT_EQ(design(gen, CFilterValues({{"freq", 1000.0}, {"gain", 2.0}}), 48000.0)->stageCount(), 0);
	}
	std::string error;
	EXPECT_EQ(tree.create<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "6"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid filter type '6' specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
