/*
 * Runs the multiply process in a rig whose port 0 carries a and port 1 carries b, and compares
 * what the sink receives with the same formula computed here. The signals depend only on the frame
 * number, so expected samples are recomputed instead of stored. The division kernel is also called
 * directly, on arrays of edge cases.
 */
#include "Audio/Processes/CModMult.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

double audio(int, std::int64_t frame)
{
	return 0.5 + 0.25 * std::sin(0.02 * double(frame));
}

double gain(int, std::int64_t frame)
{
	// Ramps from 0.1 to 0.599, never zero, so the division case compares plain quotients.
	return 0.1 + 0.001 * double(frame % 500);
}

} // namespace

// The definition's attributes pick a × b, (1 − b) × a or a / b.
TEST(CModMultModule, KernelFromAttributes)
{
	struct Case
	{
		const char* attributes;
		double (*expected)(double a, double b);
	};
	// The last row fixes precedence: with both attributes set, inversion wins over division.
	const Case cases[] = {
		{"", [](double a, double b) { return a * b; }},
		{"is-inverted='true'", [](double a, double b) { return (1.0 - b) * a; }},
		{"is-division='true'", [](double a, double b) { return a / b; }},
		{"is-inverted='true' is-division='true'", [](double a, double b) { return (1.0 - b) * a; }},
	};
	for (const Case& c : cases)
	{
		CProcessRig rig("test/mult/kernel.xml", std::string("<audio:modMult name='p' ") + c.attributes + "/>");
		rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, audio);
		rig.addSource(1, {{0, 0, 0}, {1, 0, 0}}, gain);
		rig.connect();
		rig.runBlock(300);
		for (int ch = 0; ch < 2; ++ch)
			for (int i = 0; i < 300; ++i)
				ASSERT_EQ(rig.sink->channels[ch][i], c.expected(audio(ch, i), gain(ch, i))) << c.attributes << " at " << i;
	}
}

TEST(CModMultModule, WithoutSecondInputPassesTheFirst)
{
	CProcessRig rig("test/mult/single.xml", "<audio:modMult name='p'/>");
	rig.addSource(0, {{0, 0, 0}}, audio);
	rig.connect();
	rig.runBlock(64);
	// Compares buffer pointers, not samples: the source's own buffer must reach the sink uncopied.
	EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]);
}

// Division never hands Inf or NaN on: a zero, infinite or NaN divisor, and an overflowing
// quotient, give 0.
TEST(CModMultModule, DivisionByZeroOrNonFiniteGivesZero)
{
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// Index 5 overflows: 1e300 / 1e-300 would be 1e600. Index 6 is the ordinary quotient, 1.5.
	const double a[] = {1.0, -1.0, 0.0, 1.0, 1.0, 1e300, 3.0};
	const double b[] = {0.0, -0.0, 0.0, inf, nan, 1e-300, 2.0};
	double out[7];
	CModMultModule::divide(a, b, out, 7);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(out[i], 0.0) << i;
	EXPECT_EQ(out[6], 1.5);
}

} // namespace
} // namespace ZEM_UNITY_ID
