#include "Audio/CDenormalModeGuard.h"
#include "Audio/Processes/CAlphaEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAlphaEnvelope;

// The lane forms give the same bits (NaN as NaN) for every mode pair and direction, on a
// programme with runs of edge values, in blocks of every length from 1 on, with denormals
// flushed as on the audio thread and without.
TEST(CAlphaEnvelope, LaneFormsGiveTheSameBits)
{
	if (CAlphaEnvelope::widestLaneForm() < CAlphaEnvelope::kLanesAvx512)
		GTEST_SKIP() << "this processor has no AVX-512 form to compare";
	const double inf = std::numeric_limits<double>::infinity();
	const double edges[] = {0.0, -0.0, 4.9e-324, 2.2e-308, 1e-300, 1e-15, 1.0, 0.2, 1e300, 1.7e308, inf, -inf,
		-0.5, std::numeric_limits<double>::quiet_NaN()};
	std::vector<double> input(9000);
	for (std::size_t i = 0; i < input.size(); ++i)
	{
		const double t = double(i);
		input[i] = 0.55 + 0.4 * std::sin(0.0021 * t) * std::sin(0.00037 * t) + 0.05 * std::sin(0.9 * t);
	}
	// Each edge value alone, in a run, and beside the next one; the programme resumes after each.
	std::size_t at = 300;
	for (std::size_t e = 0; e < std::size(edges); ++e, at += 600)
	{
		input[at] = edges[e];
		for (std::size_t r = 0; r < 9; ++r)
			input[at + 40 + r] = edges[e];
		input[at + 80] = edges[e];
		input[at + 81] = edges[(e + 1) % std::size(edges)];
	}
	const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; };
	for (const bool flush : {true, false})
		for (int attackMode : {0, 1, 2})
			for (int releaseMode : {0, 1, 2})
				for (const bool inverse : {true, false})
				{
					std::vector<double> outputs[2];
					CAlphaEnvelope::LaneForm forms[2] = {CAlphaEnvelope::kLanesAvx2, CAlphaEnvelope::kLanesAvx512};
					for (int f = 0; f < 2; ++f)
					{
						CAlphaEnvelope env;
						env.attack = 0.004;
						env.release = 0.03;
						env.attackMode = attackMode;
						env.releaseMode = releaseMode;
						env.inverse = inverse;
						env.minRate = 0.05;
						env.punch = 0.6;
						env.setup(48000.0);
						env.useLaneForm(forms[f]);
						env.resetStates();
						outputs[f].assign(input.size(), 0.0);
						std::optional<zem::CDenormalModeGuard> guard;
						if (flush)
							guard.emplace();
						for (std::size_t from = 0, block = 1; from < input.size(); from += block, block = block % 700 + 1)
						{
							const std::size_t n = std::min(block, input.size() - from);
							env.oneInputKernel(env, input.data() + from, outputs[f].data() + from, std::int32_t(n));
						}
					}
					std::size_t differing = 0;
					for (std::size_t i = 0; i < input.size(); ++i)
						differing += same(outputs[0][i], outputs[1][i]) ? 0 : 1;
					EXPECT_EQ(differing, 0u) << "flush " << flush << " modes " << attackMode << releaseMode << " inverse "
											 << inverse;
				}
}

} // namespace
} // namespace ZEM_UNITY_ID
