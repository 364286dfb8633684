#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"
#include "Audio/MIRVO/MIRVOBiquadState.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "Audio/MIRVO/MIRVOKernels.h"
#include "Audio/MIRVO/MIRVOOnePoleState.h"
#include "support/FilterResponse.h"

#include "support/UniformNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CKernelStage;

namespace {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
std::vector<double> directForm1(const std::vector<double>& c, const std::vector<double>& x)
{
	std::vector<double> y(x.size());
	double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
	for (std::size_t i = 0; i < x.size(); ++i)
	{
		y[i] = c[0] * x[i] + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
		x2 = x1;
		x1 = x[i];
		y2 = y1;
		y1 = y[i];
	}
	return y;
}

void expectClose(const std::vector<double>& a, const std::vector<double>& b, double tolerance)
{
	ASSERT_EQ(a.size(), b.size());
	for (std::size_t i = 0; i < a.size(); ++i)
		ASSERT_NEAR(a[i], b[i], tolerance) << i;
}

const MIRVOKernelInfo& biquad(int i)
{
	return MIRVOBiquadTable[i];
}

} // namespace

TEST(MIRVOKernels, NameTables)
{
	struct Row
	{
		const MIRVOKernelInfo* table;
		std::vector<std::string> names;
	};
	const std::vector<Row> rows = {
		{MIRVOHalfBandTable,
			{"MIRVO_flthbf2i", "MIRVO_flthbf2", "MIRVO_flthbf4i", "MIRVO_flthbf4", "MIRVO_flthbf6i", "MIRVO_flthbf6",
				"MIRVO_flthbf8i", "MIRVO_flthbf8", "MIRVO_flthbf10i", "MIRVO_flthbf10", "MIRVO_flthbf12i", "MIRVO_flthbf12",
				"MIRVO_flthbf14i", "MIRVO_flthbf14", "MIRVO_flthbf16i", "MIRVO_flthbf16"}},
		{MIRVOOnePoleTable, {"MIRVO_fltlphp1i", "MIRVO_fltlphp1u", "MIRVO_fltlp1", "MIRVO_flthp1", "MIRVO_flthp1g"}},
		{MIRVOShortBiquadTable, {"MIRVO_fltbiqi", "MIRVO_fltbiqu", "MIRVO_fltbiqcommon"}},
		{MIRVOBiquadTable, {"MIRVO_fltbiqi", "MIRVO_fltbiqu", "MIRVO_fltbiqcommon", "MIRVO_fltbiqlp", "MIRVO_fltbiqhp",
							   "MIRVO_fltbiqbp", "MIRVO_fltbiqnotch"}},
	};
	for (const Row& row : rows)
		for (std::size_t i = 0; i < row.names.size(); ++i)
		{
			const MIRVOKernelInfo& info = row.table[i];
			EXPECT_EQ(std::string(info.name), row.names[i]);
			const bool isProcess = row.names[i].back() != 'i' && row.names[i].back() != 'u';
			EXPECT_EQ(info.argumentCount, isProcess ? 3 : 2) << info.name;
			EXPECT_EQ(info.writtenMask, isProcess ? 3 : 1) << info.name;
			EXPECT_NE(info.function, nullptr);
		}
}

// Each shape kernel runs its shape's coefficients like the general difference equation, in
// blocks of any size.
TEST(MIRVOKernels, BiquadShapesMatchTheDifferenceEquation)
{
	struct Case
	{
		int kernel;
		std::vector<double> coefficients;
	};
	const double k = 0.0913;
	const std::vector<Case> cases = {{2, {0.2, -0.31, 0.17, -1.2, 0.5}}, {3, {k, 2 * k, k, -1.1, 0.46}},
		{4, {k, -2 * k, k, -1.1, 0.46}}, {5, {k, 0.0, -k, -1.3, 0.6}}, {6, {0.9, -1.4, 0.9, -1.4, 0.8}}};
	const std::vector<double> input = zem_test::uniformNoise(3000, 1);
	for (const Case& c : cases)
	{
		const std::vector<double> reference = directForm1(c.coefficients, input);
		for (std::size_t block : {1u, 7u, 512u, 3000u})
		{
			CKernelStage stage(224);
			stage.call(biquad(0), c.coefficients, 48000.0);
			expectClose(stage.process(biquad(c.kernel), input, block), reference, 1e-12);
		}
	}
}

TEST(MIRVOKernels, BiquadGlideRunsItsLengthAndContinuesAcrossBlocks)
{
	const std::vector<double> from = {0.2, 0.1, 0.05, -0.9, 0.3};
	const std::vector<double> to = {0.5, -0.2, 0.1, -0.5, 0.2};
	const std::vector<double> input = zem_test::uniformNoise(3000, 2);
	CKernelStage stage(224);
	stage.call(biquad(0), from, 48000.0);
	CKernelStage untouched(224);
	untouched.call(biquad(0), from, 48000.0);
	stage.call(biquad(1), to, 48000.0);
	auto& s = stage.state<MIRVOBiquadState>();
	EXPECT_EQ(s.length, 1200);
	EXPECT_EQ(s.n, 1200);
	// The first glided sample is the outgoing filter alone.
	const std::vector<double> first = stage.process(biquad(2), {input[0]}, 1);
	EXPECT_EQ(first[0], untouched.process(biquad(2), {input[0]}, 1)[0]);
	// The weights follow 0.5 cos(pi m / L).
	stage.process(biquad(2), std::vector<double>(input.begin() + 1, input.begin() + 300), 64);
	EXPECT_NEAR(s.ramp.c, 0.5 * std::cos(std::numbers::pi * 300 / 1200), 1e-11);
	EXPECT_EQ(s.n, 900);
	stage.process(biquad(2), std::vector<double>(899, 0.1), 899);
	EXPECT_EQ(s.n, 1);
	EXPECT_NE(s.A1, 0.5);
	stage.process(biquad(2), {0.1}, 1);
	EXPECT_EQ(s.n, 0);
	EXPECT_EQ(s.b0, 0.5);
	EXPECT_EQ(s.A1, 0.5);
	EXPECT_EQ(s.A2, -0.2);

	// Blocks of any size give the same glide.
	std::vector<double> reference;
	for (std::size_t block : {3000u, 1u, 7u, 1199u})
	{
		CKernelStage run(224);
		run.call(biquad(0), from, 48000.0);
		run.call(biquad(1), to, 48000.0);
		const std::vector<double> out = run.process(biquad(2), input, block);
		if (reference.empty())
			reference = out;
		else
			EXPECT_EQ(out, reference) << block;
	}
}

// Updates during a glide wait; the last one starts its own glide when the first ends.
TEST(MIRVOKernels, BiquadUpdatesDuringAGlideWait)
{
	CKernelStage stage(224);
	stage.call(biquad(0), {1, 0, 0, 0, 0}, 48000.0);
	stage.call(biquad(1), {0.5, 0, 0, 0, 0}, 48000.0);
	stage.process(biquad(2), std::vector<double>(100, 1.0), 100);
	stage.call(biquad(1), {0.3, 0, 0, 0, 0}, 48000.0);
	stage.call(biquad(1), {0.25, 0, 0, 0, 0}, 48000.0);
	auto& s = stage.state<MIRVOBiquadState>();
	EXPECT_EQ(s.target[0], 0.5);
	EXPECT_EQ(s.hasPending, 1);
	stage.process(biquad(2), std::vector<double>(1100, 1.0), 1100);
	EXPECT_EQ(s.b0, 0.5);
	EXPECT_EQ(s.target[0], 0.25);
	EXPECT_EQ(s.n, 1200);
	EXPECT_EQ(s.hasPending, 0);
	const std::vector<double> out = stage.process(biquad(2), std::vector<double>(1300, 1.0), 1300);
	EXPECT_EQ(s.b0, 0.25);
	EXPECT_EQ(out.back(), 0.25);
	// A call of no samples changes nothing.
	const std::vector<std::uint8_t> before = stage.bytes();
	stage.process(biquad(2), {}, 1);
	EXPECT_EQ(stage.bytes(), before);
}

TEST(MIRVOKernels, OnePolesFollowTheirRecurrencesAndGlide)
{
	const double e = 0.3;
	const double G = 0.8;
	const std::vector<double> coefficients = {0.0, (e - 1.0) * G, e - 1.0};
	const std::vector<double> input = zem_test::uniformNoise(2000, 3);
	for (int kernel : {2, 3, 4})
	{
		CKernelStage stage(128);
		stage.call(MIRVOOnePoleTable[0], coefficients, 48000.0);
		const std::vector<double> out = stage.process(MIRVOOnePoleTable[kernel], input, 333);
		double z = 0.0;
		for (std::size_t i = 0; i < input.size(); ++i)
		{
			z = z + e * (input[i] - z);
			const double expected = kernel == 2 ? z : kernel == 3 ? input[i] - z : G * (input[i] - z);
			ASSERT_NEAR(out[i], expected, 1e-14) << kernel << " " << i;
		}
	}
	CKernelStage stage(128);
	stage.call(MIRVOOnePoleTable[0], coefficients, 48000.0);
	stage.call(MIRVOOnePoleTable[1], {0.0, -0.5, -0.5}, 48000.0);
	auto& s = stage.state<MIRVOOnePoleState>();
	EXPECT_EQ(s.length, 720);
	EXPECT_EQ(s.n, 720);
	stage.process(MIRVOOnePoleTable[4], std::vector<double>(719, 0.0), 100);
	EXPECT_EQ(s.n, 1);
	EXPECT_EQ(s.k, 1.0 + (e - 1.0));
	stage.process(MIRVOOnePoleTable[4], {0.0}, 1);
	EXPECT_EQ(s.k, 0.5);
	EXPECT_EQ(s.g, 1.0);
}

namespace {

// The plug-in's two oversampling designs: 5 + 5 and 4 + 4 all-pass coefficients.
const std::vector<double> kSteepA = {0.017201989192148732, 0.143436416471937580, 0.347900769631093840,
	0.577350269189625730, 0.810517970072601620};
const std::vector<double> kSteepB = {0.066817741883400714, 0.239667767835860080, 0.461816363311925440,
	0.693116558427877340, 0.933859775291256300};
const std::vector<double> kSoftA = {0.019747343511862459, 0.165764431496057320, 0.410524501083486150,
	0.716052980533127600};
const std::vector<double> kSoftB = {0.076874187035829891, 0.279173852149949330, 0.555973057893185520,
	0.897254635373222920};

// The kernels' coefficient layout: the "a" list, then the "b" list.
std::vector<double> joined(const std::vector<double>& a, const std::vector<double>& b)
{
	std::vector<double> both = a;
	both.insert(both.end(), b.begin(), b.end());
	return both;
}

// Branch A's and B's cascades of the section y[n] = section(a, x[n], x[n-2], y[n-2]), then
// 0.5 (A[n] + B[n-1]).
template <typename Section>
std::vector<double> halfBandModel(
	const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& x, Section section)
{
	auto cascade = [&](const std::vector<double>& coefficients) {
		std::vector<double> signal = x;
		for (double c : coefficients)
		{
			std::vector<double> y(signal.size());
			for (std::size_t n = 0; n < signal.size(); ++n)
				y[n] = section(c, signal[n], n >= 2 ? signal[n - 2] : 0.0, n >= 2 ? y[n - 2] : 0.0);
			signal = y;
		}
		return signal;
	};
	const std::vector<double> A = cascade(a);
	const std::vector<double> B = cascade(b);
	std::vector<double> y(x.size());
	for (std::size_t n = 0; n < x.size(); ++n)
		y[n] = 0.5 * (A[n] + (n >= 1 ? B[n - 1] : 0.0));
	return y;
}

// The transfer function's expanded form: y = a x + x[n-2] - a y[n-2].
std::vector<double> halfBandReference(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& x)
{
	return halfBandModel(a, b, x, [](double c, double x0, double x2, double y2) { return c * x0 + x2 - c * y2; });
}

// The recurrence as a set of routines is to compute it: y = a x + x[n-2] - a y[n-2] in two fused
// multiply-adds, or y = a (x - y[n-2]) + x[n-2]. The routines must give these very numbers.
std::vector<double> halfBandRecurrence(
	const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& x, bool isFused)
{
	if (isFused)
		return halfBandModel(
			a, b, x, [](double c, double x0, double x2, double y2) { return std::fma(-c, y2, std::fma(c, x0, x2)); });
	return halfBandModel(a, b, x, [](double c, double x0, double x2, double y2) { return c * (x0 - y2) + x2; });
}

// The sets of routines to check: the one the records use, and the plain one where that differs.
std::vector<const MIRVOHalfBandFlavours*> flavourSets()
{
	std::vector<const MIRVOHalfBandFlavours*> sets = {&MIRVO_halfBandFlavours()};
	if (&MIRVO_halfBandPlainFlavours() != sets[0])
		sets.push_back(&MIRVO_halfBandPlainFlavours());
	return sets;
}

// The process record `full` (K sections) run by `set`: for the set in use the record itself and
// the pickers' routines, for another set its own routine (kept -1: every sample).
MIRVOKernelInfo routineOf(const MIRVOHalfBandFlavours& set, const MIRVOKernelInfo& full, int K, std::int32_t kept)
{
	MIRVOKernelInfo info = full;
	if (&set == &MIRVO_halfBandFlavours())
	{
		if (kept >= 0)
			info.function = MIRVO_halfBandKeepingPhase(&full, kept);
	}
	else
		info.function = set.single[K - 1][kept + 1];
	return info;
}

MIRVOHalfBandPairFunction pairOf(const MIRVOHalfBandFlavours& set, const MIRVOKernelInfo& full, int K, std::int32_t kept)
{
	return &set == &MIRVO_halfBandFlavours() ? MIRVO_halfBandPair(&full, kept) : set.pair[K - 1][kept + 1];
}

} // namespace

TEST(MIRVOKernels, HalfBandMatchesItsAllPassBranches)
{
	const std::vector<double>& a = kSteepA;
	const std::vector<double>& b = kSteepB;
	const std::vector<double> coefficients = joined(a, b);
	const MIRVOKernelInfo& init = MIRVOHalfBandTable[8];
	const MIRVOKernelInfo& run = MIRVOHalfBandTable[9];

	std::vector<double> impulse(64, 0.0);
	impulse[0] = 1.0;
	CKernelStage first(480);
	first.call(init, coefficients, 48000.0);
	EXPECT_NEAR(first.process(run, impulse, 64)[0], 0.000200847075, 1e-12);

	const std::vector<double> input = zem_test::uniformNoise(4000, 4);
	const std::vector<double> reference = halfBandReference(a, b, input);
	for (std::size_t block : {4000u, 1u, 3u, 5u, 512u})
	{
		CKernelStage stage(480);
		stage.call(init, coefficients, 48000.0);
		expectClose(stage.process(run, input, block), reference, 1e-15);
	}
	// Every order: the K-section kernels against the same model.
	for (int K = 1; K <= 8; ++K)
	{
		std::vector<double> ka(a.begin(), a.begin() + std::min<std::size_t>(K, 5));
		std::vector<double> kb(b.begin(), b.begin() + std::min<std::size_t>(K, 5));
		while (static_cast<int>(ka.size()) < K)
		{
			ka.push_back(0.3);
			kb.push_back(0.7);
		}
		std::vector<double> c = ka;
		c.insert(c.end(), kb.begin(), kb.end());
		CKernelStage stage(80 * (K + 1));
		stage.call(MIRVOHalfBandTable[2 * (K - 1)], c, 48000.0);
		expectClose(stage.process(MIRVOHalfBandTable[2 * (K - 1) + 1], input, 37), halfBandReference(ka, kb, input), 1e-15);
	}
}

// Inputs whose samples of one index parity are zero (as an interpolator makes them) let the
// kernel skip that half; the result stays exact when that half is silent, wakes up, or is
// silent only for a while, in any block split.
TEST(MIRVOKernels, HalfBandIsExactWhenOnePhaseIsSilent)
{
	const std::vector<double>& a = kSoftA;
	const std::vector<double>& b = kSoftB;
	const std::vector<double> coefficients = joined(a, b);
	const std::vector<double> noise = zem_test::uniformNoise(3000, 5);
	// Each case keeps the noise where its rule says so and puts its own zero elsewhere.
	struct Case
	{
		const char* name;
		bool (*keep)(std::size_t n);
		double zero;
	};
	const Case cases[] = {
		{"odd samples zero", [](std::size_t n) { return n % 2 == 0; }, 0.0},
		{"even samples zero", [](std::size_t n) { return n % 2 == 1; }, 0.0},
		{"odd samples wake at 1001", [](std::size_t n) { return n % 2 == 0 || n >= 1001; }, 0.0},
		{"silence, then noise, then silence", [](std::size_t n) { return n >= 700 && n < 1900; }, 0.0},
		{"odd samples negative zeros", [](std::size_t n) { return n % 2 == 0; }, -0.0},
	};
	for (const MIRVOHalfBandFlavours* set : flavourSets())
		for (const Case& c : cases)
		{
			std::vector<double> input = noise;
			for (std::size_t n = 0; n < input.size(); ++n)
				if (!c.keep(n))
					input[n] = c.zero;
			const std::vector<double> expected = halfBandRecurrence(a, b, input, set->isFused);
			for (std::size_t block : {512u, 1u, 7u})
			{
				CKernelStage stage(400);
				stage.call(MIRVOHalfBandTable[6], coefficients, 96000.0);
				const std::vector<double> y = stage.process(routineOf(*set, MIRVOHalfBandTable[7], 4, -1), input, block);
				ASSERT_EQ(y.size(), expected.size());
				for (std::size_t n = 0; n < y.size(); ++n)
					ASSERT_EQ(y[n], expected[n])
						<< c.name << ", fused " << set->isFused << ", block " << block << ", sample " << n;
			}
		}
}

// The flavour for a decimated output gives the full kernel's very numbers at the kept parity
// and zeros elsewhere, from the start or after the full kernel has run for a while, in any
// block split (odd blocks start on either parity).
TEST(MIRVOKernels, HalfBandKeepingOnePhaseMatchesTheFullKernelThere)
{
	const std::vector<double>& a = kSteepA;
	const std::vector<double>& b = kSteepB;
	const std::vector<double> coefficients = joined(a, b);
	const MIRVOKernelInfo& init = MIRVOHalfBandTable[8];
	const MIRVOKernelInfo& full = MIRVOHalfBandTable[9];
	EXPECT_EQ(MIRVO_halfBandKeepingPhase(&init, 0), nullptr);
	EXPECT_EQ(MIRVO_halfBandKeepingPhase(&MIRVOOnePoleTable[2], 0), nullptr);
	const std::vector<double> input = zem_test::uniformNoise(3000, 6);
	for (const MIRVOHalfBandFlavours* set : flavourSets())
	{
		const std::vector<double> expected = halfBandRecurrence(a, b, input, set->isFused);
		const MIRVOKernelInfo all = routineOf(*set, full, 5, -1);
		for (std::int32_t kept : {0, 1})
		{
			const MIRVOKernelInfo keeping = routineOf(*set, full, 5, kept);
			ASSERT_NE(keeping.function, nullptr);
			for (std::size_t fullFirst : {0u, 601u, 1000u})
				for (std::size_t block : {512u, 1u, 7u})
				{
					CKernelStage stage(480);
					stage.call(init, coefficients, 96000.0);
					std::vector<double> y(input.size());
					if (fullFirst > 0)
						stage.processInto(all, input.data(), y.data(), std::int32_t(fullFirst));
					for (std::size_t start = fullFirst; start < input.size(); start += block)
						stage.processInto(keeping, input.data() + start, y.data() + start,
							std::int32_t(std::min(block, input.size() - start)));
					for (std::size_t n = fullFirst; n < y.size(); ++n)
						ASSERT_EQ(y[n], n % 2 == std::size_t(kept) ? expected[n] : 0.0)
							<< "fused " << set->isFused << ", kept " << kept << ", full first " << fullFirst << ", block "
							<< block << ", sample " << n;
				}
		}
	}
}

// Two channels at once give each channel the numbers it gets alone, in every flavour, also
// when only one of them has a silent phase or their phases differ.
TEST(MIRVOKernels, HalfBandPairRunsEachChannelAsAlone)
{
	const std::vector<double> coefficients = joined(kSoftA, kSoftB);
	const MIRVOKernelInfo& init = MIRVOHalfBandTable[6];
	const MIRVOKernelInfo& full = MIRVOHalfBandTable[7];
	EXPECT_EQ(MIRVO_halfBandPair(&init, -1), nullptr);
	std::vector<double> zeroStuffed = zem_test::uniformNoise(2048, 8);
	for (std::size_t n = 1; n < zeroStuffed.size(); n += 2)
		zeroStuffed[n] = 0.0;
	struct Case
	{
		const char* name;
		std::vector<double> left;
		std::vector<double> right;
		std::size_t rightLead;
	};
	const Case cases[] = {
		{"noise", zem_test::uniformNoise(2048, 7), zem_test::uniformNoise(2048, 9), 0},
		{"both zero-stuffed", zeroStuffed, zeroStuffed, 0},
		{"one zero-stuffed", zeroStuffed, zem_test::uniformNoise(2048, 9), 0},
		{"phases apart", zem_test::uniformNoise(2048, 7), zem_test::uniformNoise(2048, 9), 1},
	};
	for (const MIRVOHalfBandFlavours* set : flavourSets())
		for (const Case& c : cases)
			for (std::int32_t kept : {-1, 0, 1})
			{
				const MIRVOKernelInfo alone = routineOf(*set, full, 4, kept);
				const MIRVOHalfBandPairFunction pair = pairOf(*set, full, 4, kept);
				ASSERT_NE(pair, nullptr);
				CKernelStage left(400);
				CKernelStage right(400);
				CKernelStage leftAlone(400);
				CKernelStage rightAlone(400);
				for (CKernelStage* stage : {&left, &right, &leftAlone, &rightAlone})
					stage->call(init, coefficients, 96000.0);
				std::vector<double> yl(2048), yr(2048), el(2048), er(2048);
				right.processInto(alone, c.right.data(), yr.data(), std::int32_t(c.rightLead));
				rightAlone.processInto(alone, c.right.data(), er.data(), std::int32_t(c.rightLead));
				for (std::size_t start = 0; start + c.rightLead < 2048; start += 512)
				{
					const auto count = std::int32_t(std::min<std::size_t>(512, 2048 - c.rightLead - start));
					MIRVOKernelFrame frames[2];
					frames[0].count = frames[1].count = count;
					frames[0].arguments[0] = yl.data() + start;
					frames[0].arguments[1] = &left.state<std::uint8_t>();
					frames[0].arguments[2] = const_cast<double*>(c.left.data() + start);
					frames[1].arguments[0] = yr.data() + c.rightLead + start;
					frames[1].arguments[1] = &right.state<std::uint8_t>();
					frames[1].arguments[2] = const_cast<double*>(c.right.data() + c.rightLead + start);
					pair(&frames[0], &frames[1]);
					leftAlone.processInto(alone, c.left.data() + start, el.data() + start, count);
					rightAlone.processInto(alone, c.right.data() + c.rightLead + start, er.data() + c.rightLead + start, count);
				}
				ASSERT_EQ(yl, el) << c.name << ", fused " << set->isFused << ", kept " << kept;
				ASSERT_EQ(yr, er) << c.name << ", fused " << set->isFused << ", kept " << kept;
			}
}


// The memories a half-band's kernel set names are all it keeps of the signal, linear in it: a
// pair of stages that heard left and right, their memories mapped to mid and side, goes on as a
// pair that heard mid and side all along (an M/S pair set while oversampling), and back.
TEST(MIRVOKernels, HalfBandMemoriesMapBetweenLeftRightAndMidSide)
{
	for (const int K : {4, 5})
	{
		MIRVOKernelSet set;
		ASSERT_TRUE(CMIRVOFilterWorkspace::describeKernelSet(K, set));
		ASSERT_GT(set.memoryCount, 0);
		const std::vector<double> coefficients = K == 4 ? joined(kSoftA, kSoftB) : joined(kSteepA, kSteepB);
		constexpr std::size_t n = 1000;
		constexpr std::size_t switchAt = 601;
		const std::vector<double> left = zem_test::uniformNoise(n, 11);
		const std::vector<double> right = zem_test::uniformNoise(n, 12);
		std::vector<double> mid(n), side(n);
		for (std::size_t i = 0; i < n; ++i)
		{
			mid[i] = (left[i] + right[i]) * 0.5;
			side[i] = (left[i] - right[i]) * 0.5;
		}
		for (const bool toMidSide : {true, false})
		{
			SCOPED_TRACE(testing::Message() << K << " sections, to mid/side " << toMidSide);
			const std::vector<double>& a = toMidSide ? left : mid;
			const std::vector<double>& b = toMidSide ? right : side;
			const std::vector<double>& c = toMidSide ? mid : left;
			const std::vector<double>& d = toMidSide ? side : right;
			CKernelStage first(set.stateBytes), second(set.stateBytes), third(set.stateBytes), fourth(set.stateBytes);
			for (CKernelStage* stage : {&first, &second, &third, &fourth})
				stage->call(*set.initKernel, coefficients, 96000.0);
			std::vector<double> y1(n), y2(n), y3(n), y4(n);
			first.processInto(*set.processKernel, a.data(), y1.data(), std::int32_t(switchAt));
			second.processInto(*set.processKernel, b.data(), y2.data(), std::int32_t(switchAt));
			auto* m1 = reinterpret_cast<double*>(&first.state<std::uint8_t>() + set.memoryOffset);
			auto* m2 = reinterpret_cast<double*>(&second.state<std::uint8_t>() + set.memoryOffset);
			const double scale = toMidSide ? 0.5 : 1.0;
			for (std::int32_t k = 0; k < set.memoryCount; ++k)
			{
				const double sum = (m1[k] + m2[k]) * scale;
				m2[k] = (m1[k] - m2[k]) * scale;
				m1[k] = sum;
			}
			first.processInto(*set.processKernel, c.data() + switchAt, y1.data() + switchAt, std::int32_t(n - switchAt));
			second.processInto(*set.processKernel, d.data() + switchAt, y2.data() + switchAt, std::int32_t(n - switchAt));
			third.processInto(*set.processKernel, c.data(), y3.data(), std::int32_t(n));
			fourth.processInto(*set.processKernel, d.data(), y4.data(), std::int32_t(n));
			for (std::size_t i = switchAt; i < n; ++i)
			{
				ASSERT_NEAR(y1[i], y3[i], 1e-12) << "sample " << i;
				ASSERT_NEAR(y2[i], y4[i], 1e-12) << "sample " << i;
			}
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
