#include "UI/CFilterResponse.h"

#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/Filters/CAudioFilterStage.h"
#include "Core/CAttrMap.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/CUIParam.h"
#include "support/CompressorInstance.h"
#include "support/FilterGenSupport.h"
#include "support/LogCapture.h"
#include "support/UIParamTree.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

CAudioFilterStage makeStage(std::initializer_list<double> b, std::initializer_list<double> a)
{
	CAudioFilterStage stage;
	for (double c : b)
		stage.coeffA.add(c);
	for (double c : a)
		stage.coeffB.add(c);
	return stage;
}

// An RBJ peaking biquad: 48 kHz, 1 kHz, +6 dB, Q 1/√2.
CAudioFilterStage peakStage()
{
	return makeStage({1.0610424, -1.8612731, 0.8162916}, {-1.8612731, 0.8773340});
}

struct CGrid
{
	double w0;
	double ratio;
	std::int32_t n;
};

CGrid grid(double fmin, double fmax, std::int32_t points, double fs)
{
	return {2.0 * std::numbers::pi * fmin / fs, std::exp(std::log(fmax / fmin) / (points - 1)), points};
}

// |H(e^{jω})|² in dB straight from the transfer function, for the checks that need no scipy.
double directLevel(const CAudioFilterStage& stage, double w)
{
	std::complex<double> num, den = 1.0;
	for (int j = 0; j < stage.coeffA.count(); ++j)
		num += stage.coeffA[j] * std::polar(1.0, -j * w);
	for (int j = 0; j < stage.coeffB.count(); ++j)
		den += stage.coeffB[j] * std::polar(1.0, -(j + 1) * w);
	return 20.0 * std::log10(std::abs(num / den));
}

double singlePointLevel(CFilterResponse& response, const CAudioFilterStage& stage, double freq, double fs)
{
	double power = 0.0, level = 0.0;
	response.evaluateStage(&stage, &power, &level, 1, true, 2.0 * std::numbers::pi * freq / fs, 1.0);
	return level;
}

std::vector<double> randomTaps(int count, std::uint32_t seed)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<double> value(-1.0, 1.0);
	std::vector<double> taps(static_cast<std::size_t>(count));
	for (double& t : taps)
		t = value(random);
	return taps;
}

CAudioFilterStage firStage(const std::vector<double>& taps)
{
	CAudioFilterStage stage;
	for (double t : taps)
		stage.coeffA.add(t);
	return stage;
}

TEST(CFilterResponse, PeakingBiquadAtAnOctaveAroundItsCentreAndFarAbove)
{
	CFilterResponse response;
	const CAudioFilterStage stage = peakStage();
	const double expected[][2] = {{500.0, 2.8251}, {1000.0, 6.0000}, {2000.0, 2.8096}, {10000.0, 0.0943}};
	for (const auto& [freq, level] : expected)
		EXPECT_NEAR(singlePointLevel(response, stage, freq, 48000.0), level, 5e-5) << freq;
}

TEST(CFilterResponse, StageShapesAndFloors)
{
	CFilterResponse response;
	const CGrid g = grid(20.0, 16000.0, 50, 48000.0);
	std::vector<double> power(50, 7.0), levels(50, 7.0);

	// First order (0.5, 0.5) with no feedback at ω = π/2: |H|² = 1/2.
	const CAudioFilterStage half = makeStage({0.5, 0.5}, {0.0});
	double p = 0.0, d = 0.0;
	response.evaluateStage(&half, &p, &d, 1, true, std::numbers::pi / 2, 1.0);
	EXPECT_NEAR(d, -3.0103, 5e-5);

	// A zero numerator floors at 1e-200: −2000 dB, never −inf.
	const CAudioFilterStage zero = makeStage({0.0, 0.0}, {0.3});
	response.evaluateStage(&zero, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
	for (int k = 0; k < g.n; ++k)
	{
		EXPECT_EQ(power[k], 1e-200);
		EXPECT_NEAR(levels[k], -2000.0, 1e-9);
	}

	const CAudioFilterStage identity = makeStage({1.0, 0.0, 0.0}, {0.0, 0.0});
	response.evaluateStage(&identity, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
	for (int k = 0; k < g.n; ++k)
	{
		EXPECT_EQ(power[k], 1.0);
		EXPECT_EQ(levels[k], 0.0);
	}

	// Shapes other than FIR, M = 2 over K = 1 and M = 3 over K = 2 write nothing.
	std::fill(power.begin(), power.end(), 7.0);
	std::fill(levels.begin(), levels.end(), 7.0);
	for (const CAudioFilterStage& odd : {makeStage({1.0, 0.5}, {0.1, 0.2}), makeStage({1.0, 0.5, 0.2, 0.1}, {0.1, 0.2}),
			 makeStage({1.0, 0.5, 0.2}, {0.1}), makeStage({1.0, 0.0, 0.0, 0.0}, {0.1, 0.2, 0.3})})
	{
		response.evaluateStage(&odd, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
		for (int k = 0; k < g.n; ++k)
			ASSERT_TRUE(power[k] == 7.0 && levels[k] == 7.0);
	}

	// An all-zero FIR is floored like the recursive stages.
	const CAudioFilterStage silentFir = makeStage({0.0, 0.0, 0.0}, {});
	response.evaluateStage(&silentFir, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
	EXPECT_EQ(power[0], 1e-200);
	EXPECT_NEAR(levels[g.n - 1], -2000.0, 1e-9);
}

TEST(CFilterResponse, LaterStagesMultiplyPowerAndAddLevels)
{
	CFilterResponse response;
	const CGrid g = grid(20.0, 20000.0, 200, 48000.0);
	const CAudioFilterStage first = peakStage();
	const CAudioFilterStage second = makeStage({0.2, 0.3}, {-0.5});
	const CAudioFilterStage fir = firStage(randomTaps(9, 3));
	std::vector<double> p1(200), d1(200), p2(200), d2(200), p3(200), d3(200), p(200), d(200);
	response.evaluateStage(&first, p1.data(), d1.data(), g.n, true, g.w0, g.ratio);
	response.evaluateStage(&second, p2.data(), d2.data(), g.n, true, g.w0, g.ratio);
	response.evaluateStage(&fir, p3.data(), d3.data(), g.n, true, g.w0, g.ratio);
	response.evaluateStage(&first, p.data(), d.data(), g.n, true, g.w0, g.ratio);
	response.evaluateStage(&second, p.data(), d.data(), g.n, false, g.w0, g.ratio);
	response.evaluateStage(&fir, p.data(), d.data(), g.n, false, g.w0, g.ratio);
	for (int k = 0; k < g.n; ++k)
	{
		EXPECT_DOUBLE_EQ(p[k], p1[k] * p2[k] * p3[k]);
		EXPECT_NEAR(d[k], d1[k] + d2[k] + d3[k], 1e-12);
		const double w = g.w0 * std::pow(g.ratio, k);
		EXPECT_NEAR(d[k], directLevel(first, w) + directLevel(second, w) + directLevel(fir, w), 1e-8);
	}
}

TEST(CFilterResponse, TrigTablesRecomputeOnlyWhenTheGridChanges)
{
	CFilterResponse::CTrigTables tables;
	tables.update(100, 0.01, 1.05);
	tables.update(100, 0.01, 1.05);
	EXPECT_EQ(tables.recomputeCount, 1);
	EXPECT_NEAR(tables.cosW[99], std::cos(0.01 * std::pow(1.05, 99)), 1e-12);
	EXPECT_NEAR(tables.sin2W[3], std::sin(0.02 * std::pow(1.05, 3)), 1e-12);
	tables.update(100, 0.02, 1.05);
	tables.update(100, 0.02, 1.04);
	tables.update(120, 0.02, 1.04);
	EXPECT_EQ(tables.recomputeCount, 4);
	EXPECT_EQ(tables.cosW.size(), 120);

	// The single centre point leaves the grid's tables alone.
	CFilterResponse response;
	const CGrid g = grid(20.0, 16000.0, 64, 48000.0);
	const CAudioFilterStage stage = peakStage();
	std::vector<double> power(64), levels(64);
	response.evaluateStage(&stage, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
	singlePointLevel(response, stage, 1000.0, 48000.0);
	EXPECT_EQ(response.trigTables.recomputeCount, 1);
	EXPECT_EQ(response.trigTables.startAngle, g.w0);
}

TEST(CFilterResponse, FIRChunksCoverTheGrid)
{
	std::int32_t lo = 0, hi = 0;
	CFilterResponse::CFIRJob::chunkRange(0, 100, lo, hi);
	EXPECT_EQ(lo, 0);
	EXPECT_EQ(hi, 3);
	CFilterResponse::CFIRJob::chunkRange(31, 100, lo, hi);
	EXPECT_EQ(lo, 96);
	EXPECT_EQ(hi, 100);
	for (int c = 0; c < 32; ++c)
	{
		CFilterResponse::CFIRJob::chunkRange(c, 1, lo, hi);
		EXPECT_EQ(hi - lo, c == 31 ? 1 : 0) << c;
	}
	const int workers[][2] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {16, 5}, {21, 7},
		{22, 8}, {64, 8}};
	for (const auto& [processors, count] : workers)
		EXPECT_EQ(CFilterResponse::firWorkerLimit(processors), count) << processors;

	// n = 0 writes nothing, whatever the workers.
	CFilterResponse response;
	const CAudioFilterStage fir = firStage(randomTaps(100, 1));
	double untouched = 5.0;
	response.firWorkerOverride = 2;
	response.evaluateStage(&fir, &untouched, &untouched, 0, true, 0.1, 1.01);
	EXPECT_EQ(untouched, 5.0);
}

ZEM_THREAD_TEST(CFilterResponse, ConcurrentFIRChunksGiveTheSameBitsWithAnyWorkerCount)
{
	const CGrid g = grid(20.0, 20000.0, 1000, 48000.0);
	for (int taps : {1, 63, 64, 4096})
	{
		const CAudioFilterStage fir = firStage(randomTaps(taps, static_cast<std::uint32_t>(taps)));
		std::vector<double> referencePower(1000), referenceLevels(1000);
		CFilterResponse alone;
		alone.firWorkerOverride = 0;
		alone.evaluateStage(&fir, referencePower.data(), referenceLevels.data(), g.n, true, g.w0, g.ratio);
		for (int workers : {1, 8})
		{
			CFilterResponse shared;
			shared.firWorkerOverride = workers;
			std::vector<double> power(1000), levels(1000);
			shared.evaluateStage(&fir, power.data(), levels.data(), g.n, true, g.w0, g.ratio);
			EXPECT_EQ(0, std::memcmp(power.data(), referencePower.data(), power.size() * sizeof(double)))
				<< taps << " taps, " << workers << " workers";
			EXPECT_EQ(0, std::memcmp(levels.data(), referenceLevels.data(), levels.size() * sizeof(double)));
		}
	}
}

TEST(CFilterResponse, GridStopsBelowHalfTheSampleRate)
{
	double w0 = 0.0, ratio = 0.0;
	EXPECT_EQ(CFilterResponse::gridLength(500, 20.0, 16000.0, 48000.0, w0, ratio), 500);
	EXPECT_EQ(CFilterResponse::gridLength(500, 20.0, 16000.0, 22050.0, w0, ratio), 472);
	const std::int32_t length = CFilterResponse::gridLength(500, 20.0, 40000.0, 44100.0, w0, ratio);
	const double step = std::pow(40000.0 / 20.0, 1.0 / 499.0);
	EXPECT_LT(20.0 * std::pow(step, length - 1), 22050.0);
	EXPECT_GE(20.0 * std::pow(step, length), 22050.0);

	// No grid: a one-pixel graph, a range without 0 < min < max, a grid above half the rate.
	const double noGrid[][4] = {{1, 20.0, 16000.0, 48000.0}, {0, 20.0, 16000.0, 48000.0}, {500, 0.0, 16000.0, 48000.0},
		{500, 16000.0, 20.0, 48000.0}, {500, 100.0, 100.0, 48000.0}, {500, 30000.0, 40000.0, 48000.0}};
	for (const auto& row : noGrid)
		EXPECT_EQ(CFilterResponse::gridLength(static_cast<std::int32_t>(row[0]), row[1], row[2], row[3], w0, ratio), 0)
			<< row[0] << " " << row[1] << " " << row[2];
}

// RBJ peaking biquad, the shape of the key filter's peak bands.
CAudioFilterStage* newPeak(double freq, double gainDb, double q, double fs)
{
	const double a = std::pow(10.0, gainDb / 40.0);
	const double w = 2.0 * std::numbers::pi * freq / fs;
	const double alpha = std::sin(w) / (2.0 * q);
	const double a0 = 1.0 + alpha / a;
	auto* stage = zemNew<CAudioFilterStage>();
	for (double c : {(1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0})
		stage->coeffA.add(c);
	for (double c : {-2.0 * std::cos(w) / a0, (1.0 - alpha / a) / a0})
		stage->coeffB.add(c);
	return stage;
}

TEST(CFilterResponse, CentrePointHoldsTheExactResponseAtTheBandFrequency)
{
	CFilterResponse response;
	CAudioFilterChain chain;
	chain.stages.add(newPeak(1000.0, 12.0, 20.0, 48000.0));
	CBuffer<double> power, levels;
	response.evaluateChain(chain, 500, 20.0, 16000.0, 48000.0, 1000.0, power, levels);
	ASSERT_EQ(levels.size(), 500);
	EXPECT_NEAR(levels[292], 12.0, 5e-5);
	EXPECT_NEAR(power[292], std::pow(10.0, 1.2), 1e-9);
	EXPECT_NEAR(levels[291], 8.8638, 5e-5);
	EXPECT_NEAR(levels[293], 9.0976, 5e-5);
	// Without the centre point, the column's own frequency (999.61 Hz) misses the tip.
	response.evaluateChain(chain, 500, 20.0, 16000.0, 48000.0, 0.0, power, levels);
	EXPECT_NEAR(levels[292], 11.9961, 5e-5);
	// A band outside the grid changes no point.
	CBuffer<double> outsidePower, outsideLevels;
	response.evaluateChain(chain, 500, 20.0, 16000.0, 48000.0, 18000.0, outsidePower, outsideLevels);
	EXPECT_EQ(0, std::memcmp(outsideLevels.data(), levels.data(), 500 * sizeof(double)));

	// No stage (a bypass item): flat 0 dB.
	CAudioFilterChain bypass;
	response.evaluateChain(bypass, 100, 20.0, 16000.0, 48000.0, 1000.0, power, levels);
	ASSERT_EQ(levels.size(), 100);
	for (int k = 0; k < 100; ++k)
		ASSERT_TRUE(power[k] == 1.0 && levels[k] == 0.0);
	// No grid: empty.
	response.evaluateChain(chain, 1, 20.0, 16000.0, 48000.0, 1000.0, power, levels);
	EXPECT_EQ(levels.size(), 0);
}

TEST(CFilterResponse, WeightedCurvesBlendTowardsFlat)
{
	CBuffer<double> power, weighted;
	power.resize(2);
	power[0] = std::pow(10.0, 1.2);
	power[1] = std::pow(10.0, -1.2);
	CFilterResponse::weightCurve(power, 0.5, weighted);
	ASSERT_EQ(weighted.size(), 2);
	EXPECT_NEAR(weighted[0], 7.93, 5e-3);
	EXPECT_NEAR(weighted[1], -4.07, 5e-3);
	CFilterResponse::weightCurve(power, 0.0, weighted);
	EXPECT_NEAR(weighted[0], 0.0, 1e-12);
	for (double w : {0.99, 1.0, 2.0})
	{
		CFilterResponse::weightCurve(power, w, weighted);
		EXPECT_EQ(weighted.size(), 0) << w;
	}
}

// A spline filter's generator for the tests: one FIR stage whose taps are the points, element
// size × element count of them, as the response object hands them over.
class CPointsFIRGen : public CAudioFilterGen
{
public:
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable*, double) const override
	{
		double size = 0.0, count = 0.0;
		if (!findValue(params, "element-size", size) || !findValue(params, "element-count", count) || params.points == nullptr)
			return;
		CAudioFilterStage* stage = appendStage(out, nullptr, 0);
		for (int i = 0; i < static_cast<int>(size * count); ++i)
			stage->coeffA.add(params.points[i]);
	}
};

// Registers the spline generator's tag; gives back the tree's resource name.
const char* splineTagsRegistered()
{
	if (CClassRegistry::findCreator(CString("audio:fltgen-bypass")) == nullptr)
		CCreatorTables::registerAll();
	zem_test::registerTag("test:fltgen-points-fir", &zem_test::createObject<CPointsFIRGen>, [](CClassDescriptor& descriptor) {
		descriptor = *CClassRegistry::findCreator(CString("audio:fltgen-bypass"))->descriptor;
	});
	return "FilterResponse.xml";
}

// The editor's key-filter response over three bands: a filter-type parameter and the three value
// parameters, each four elements in group 0, bridged through a recording client; "ui.q-bridge" is
// never described. leadingChildren go before the value parameters (spline parameters come
// first); "ui.curve-bridge" holds points, two per element, and "ui.spline-gens" makes FIRs of them.
struct CKeyFilterTree : zem_test::CUIParamTree
{
	explicit CKeyFilterTree(const std::string& attrs, const std::string& extraChildren = "",
		std::vector<double> types = {3.0, 3.0, 3.0, 3.0}, const std::string& leadingChildren = "")
		: CUIParamTree(splineTagsRegistered(),
			  zem_test::bridgeXml("type-bridge", "p.type") + zem_test::bridgeXml("freq-bridge", "p.freq") +
				  zem_test::bridgeXml("gain-bridge", "p.gain") + zem_test::bridgeXml("bw-bridge", "p.bw") +
				  zem_test::bridgeXml("q-bridge", "p.q") + zem_test::bridgeXml("curve-bridge", "p.curve") +
				  "<test:fltgen-points-fir name='points-fir'/>"
				  "<audio:fltgen-array name='spline-gens'><audio:fltgen-array-item index='0' fltgen='ui.points-fir'/></audio:fltgen-array>"
				  "<ui:sample-rate-monitor name='sample-rate-monitor' interface-client='ui.interface-client'/>",
			  "<ui:filter-response name='fr' gen-array='shared::audio.keyfilters' sample-rate-monitor='ui.sample-rate-monitor' combo-mode='sum' combo-mode-peak='max' inactive-timeout='0.35' " + attrs + ">" +
				  leadingChildren +
				  "<ui:ui-param name='freq-param' genname='freq' is-spline='false' bridge='ui.freq-bridge'/>"
				  "<ui:ui-param name='gain-param' genname='gain' is-spline='false' bridge='ui.gain-bridge'/>"
				  "<ui:ui-param name='bw-param' genname='bw' is-spline='false' bridge='ui.bw-bridge'/>"
				  "<ui:ui-param name='filter-type-param' bridge='ui.type-bridge'/>" +
				  extraChildren + "</ui:filter-response><test:event-counter name='updates'/>",
			  [types](zem_test::CRecordingConnector& connector) {
				  auto spec = [](double max) {
					  zem_test::CParamSpec made{"P"};
					  made.maxValues = {max};
					  made.minValues = {-100.0};
					  return made;
				  };
				  connector.describe("p.type", spec(20.0), {types});
				  connector.describe("p.freq", spec(30000.0), {{1000.0, 2000.0, 4000.0, 8000.0}});
				  connector.describe("p.gain", spec(10.0), {{2.0, 2.0, 2.0, 2.0}});
				  connector.describe("p.bw", spec(4.0), {{1.0, 1.0, 1.0, 1.0}});
				  zem_test::CParamSpec curve{"Curve"};
				  curve.elementSize = 2;
				  curve.minValues = {-1.0, -1.0};
				  curve.maxValues = {1.0, 1.0};
				  curve.defaults = {0.0, 0.0};
				  connector.describe("p.curve", curve, {{0.5, 0.25, 0.125, 0.0625}});
			  })
	{
		response = get<CFilterResponse>("fr");
		updates = find("updates");
		if (response != nullptr && updates != nullptr)
			updates->listenObject(response->getFullName(), CString("update"), CString("count"));
		if (connector != nullptr && error.empty())
			error = connector->sendSampleRate(1, 48000.0);
	}
	int updateCount() const { return updates->getAttrInt("count"); }

	CFilterResponse* response = nullptr;
	zem::CObject* updates = nullptr;
};

TEST(CFilterResponse, CurvesFollowTheBandParameters)
{
	CKeyFilterTree tree("filter-count='3'");
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.response, nullptr);
	CFilterResponse& response = *tree.response;
	ASSERT_EQ(response.getCurveCount(), 3);
	// No grid before the graph sets a range.
	EXPECT_EQ(response.getCurve(0), nullptr);
	response.setRange(200, 20.0, 20000.0);
	for (int i = 0; i < 3; ++i)
	{
		const CBuffer<double>* curve = response.getCurve(i);
		ASSERT_NE(curve, nullptr) << i;
		EXPECT_EQ(curve->size(), 200);
		EXPECT_FALSE(response.getCurveRecord(i)->dirty);
	}
	EXPECT_EQ(response.getCurve(3), nullptr);
	EXPECT_EQ(response.getCurve(-1), nullptr);

	// Element 2 of the frequency changes: only curve 2 goes stale, one "update".
	const int before = tree.updateCount();
	ASSERT_EQ(tree.connector->sendValues("p.freq", 0, 2, {5000.0}), "");
	EXPECT_FALSE(response.getCurveRecord(0)->dirty);
	EXPECT_FALSE(response.getCurveRecord(1)->dirty);
	EXPECT_TRUE(response.getCurveRecord(2)->dirty);
	EXPECT_EQ(tree.updateCount(), before + 1);

	// The same range again raises nothing; a new one makes every curve stale.
	response.setRange(200, 20.0, 20000.0);
	EXPECT_EQ(tree.updateCount(), before + 1);
	response.setRange(100, 20.0, 20000.0);
	EXPECT_EQ(tree.updateCount(), before + 2);
	EXPECT_TRUE(response.getCurveRecord(0)->dirty);

	// The summary sums the levels; excluding the last of three sums the first two.
	const CBuffer<double>* summary = response.getSummaryCurve(false);
	ASSERT_NE(summary, nullptr);
	ASSERT_EQ(summary->size(), 100);
	const double sum = (*response.getCurve(0))[40] + (*response.getCurve(1))[40] + (*response.getCurve(2))[40];
	EXPECT_NEAR((*summary)[40], sum, 1e-9);
	response.summaryDirty = true;
	summary = response.getSummaryCurve(true);
	EXPECT_NEAR((*summary)[40], (*response.getCurve(0))[40] + (*response.getCurve(1))[40], 1e-9);

	// A one-pixel graph has no grid: every curve empty.
	response.setRange(1, 20.0, 20000.0);
	EXPECT_EQ(response.getCurve(0), nullptr);
	response.setRange(100, 20.0, 20000.0);
	EXPECT_NE(response.getCurve(0), nullptr);

	// A new rate from the monitor makes every curve stale, with one "update", and the curves
	// follow it: a grid to 40 kHz stops below 24 kHz at 48 kHz and runs whole at 96 kHz.
	EXPECT_EQ(response.getSampleRate(), 48000.0);
	response.setRange(100, 20.0, 40000.0);
	ASSERT_NE(response.getCurve(1), nullptr);
	EXPECT_EQ(response.getCurve(1)->size(), 93);
	const int beforeRate = tree.updateCount();
	ASSERT_EQ(tree.connector->sendSampleRate(2, 96000.0), "");
	EXPECT_EQ(tree.updateCount(), beforeRate + 1);
	EXPECT_TRUE(response.getCurveRecord(1)->dirty);
	EXPECT_EQ(response.getSampleRate(), 96000.0);
	EXPECT_EQ(response.getCurve(1)->size(), 100);
}

TEST(CFilterResponse, CurvesAndSummaryStopBelowHalfTheMonitorsRate)
{
	zem_test::CLogCapture log;
	CKeyFilterTree tree("filter-count='3'");
	ASSERT_EQ(tree.error, "");
	CFilterResponse& response = *tree.response;
	ASSERT_EQ(tree.connector->sendSampleRate(2, 44100.0), "");
	response.setRange(500, 20.0, 40000.0);
	double w0 = 0.0, ratio = 0.0;
	const std::int32_t length = CFilterResponse::gridLength(500, 20.0, 40000.0, 44100.0, w0, ratio);
	ASSERT_GT(length, 0);
	ASSERT_LT(length, 500);
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_NE(response.getCurve(i), nullptr);
		EXPECT_EQ(response.getCurve(i)->size(), length) << i;
	}
	EXPECT_EQ(response.getSummaryCurve(false)->size(), length);

	// A monitor that knows no rate (no client), or none at all: 44100 Hz stands in.
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("interface-client")->value.setFromString(CString("ui.no-such-client"));
	CSampleRateMonitor* lost = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(tree.find("ui")->createChild(lost, CString("ui:sample-rate-monitor"), CString("lost-monitor"),
				  false, nullptr, &attrs)),
		"");
	ASSERT_EQ(lost->getProcessingSampleRate(), -1.0);
	for (const char* path : {"ui.lost-monitor", "ui.no-such-monitor"})
	{
		ASSERT_EQ(zem_test::takeText(response.setAttr(CString("sample-rate-monitor"), CString(path), true)), "");
		EXPECT_EQ(response.getSampleRate(), 44100.0) << path;
	}
}

TEST(CFilterResponse, TypeValuesSelectGeneratorsRoundingHalfAway)
{
	// Items: 9.5 → 10, −0.5 → none, 10.5 → none (eleven items), 0 → the bypass item's flat curve.
	CKeyFilterTree tree("filter-count='4'", "", {9.5, -0.5, 10.5, 0.0});
	ASSERT_EQ(tree.error, "");
	CFilterResponse& response = *tree.response;
	response.setRange(100, 20.0, 20000.0);
	EXPECT_NE(response.getCurve(0), nullptr);
	EXPECT_EQ(response.getCurve(1), nullptr);
	EXPECT_EQ(response.getCurve(2), nullptr);
	const CBuffer<double>* flat = response.getCurve(3);
	ASSERT_NE(flat, nullptr);
	for (int k = 0; k < flat->size(); ++k)
		ASSERT_EQ((*flat)[k], 0.0);
}

TEST(CFilterResponse, FilterCountFromAttributeAndParameters)
{
	{
		CKeyFilterTree tree("filter-count='0'");
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.response->getCurveCount(), 1) << "filter-count 0 counts as 1";
		tree.response->setRange(50, 20.0, 20000.0);
		// Exclude-last with one curve still gives curve 0.
		const CBuffer<double>* summary = tree.response->getSummaryCurve(true);
		ASSERT_NE(summary, nullptr);
		EXPECT_EQ(summary->size(), 50);
	}
	{
		// Exclude-last with two curves sums curve 0 alone.
		CKeyFilterTree tree("filter-count='2'");
		ASSERT_EQ(tree.error, "");
		tree.response->setRange(50, 20.0, 20000.0);
		const CBuffer<double>* summary = tree.response->getSummaryCurve(true);
		ASSERT_NE(summary, nullptr);
		const CBuffer<double>& first = *tree.response->getCurve(0);
		ASSERT_EQ(summary->size(), first.size());
		for (int k = 0; k < first.size(); ++k)
			ASSERT_EQ((*summary)[k], first[k]) << k;
	}
	{
		// A value parameter without a description is inactive: no curves, no summary.
		zem_test::CLogCapture log;
		CKeyFilterTree tree("filter-count='2'",
			"<ui:ui-param name='q-param' genname='q' bridge='ui.q-bridge'/>");
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.response->getCurveCount(), 0);
		EXPECT_EQ(tree.response->getSummaryCurve(false), nullptr);
	}
	{
		// A spline parameter where no spline filter is named is logged and kept.
		zem_test::CLogCapture log;
		CKeyFilterTree tree("filter-count='2'", "<ui:ui-param name='x-param' genname='x' is-spline='true' "
												"is-simple-attr='true' simple-max-value='1'/>");
		ASSERT_EQ(tree.error, "");
		std::string text;
		for (const std::string& line : log.lines)
			text += line + "\n";
		EXPECT_NE(text.find("Invalid filter 'x' precedence. // "), std::string::npos) << text;
		EXPECT_EQ(tree.response->getCurveCount(), 2);
	}
}

constexpr const char* kCurveParam = "<ui:ui-param name='curve-param' genname='curve' is-spline='true' bridge='ui.curve-bridge'/>";

// |H|² in dB of the FIR of those taps at f (48 kHz).
double firLevel(std::initializer_list<double> taps, double freq)
{
	return directLevel(firStage(std::vector<double>(taps)), 2.0 * std::numbers::pi * freq / 48000.0);
}

TEST(CFilterResponse, SplineFiltersDrawTheirBridgesPoints)
{
	CKeyFilterTree tree("filter-count='1' spline-filters='curve' gen-array-points='ui.spline-gens'", "", {3.0, 3.0, 3.0, 3.0},
		kCurveParam);
	ASSERT_EQ(tree.error, "");
	CFilterResponse& response = *tree.response;
	ASSERT_EQ(response.getCurveCount(), 2) << "one spline filter, then one band";
	response.setRange(100, 20.0, 20000.0);
	const double ratio = std::pow(1000.0, 1.0 / 99.0);
	// The points of group 0, two per element, make the FIR; the band's "freq" (1 kHz, element 0)
	// places the centre point.
	const int centre = static_cast<int>(std::lround(99.0 * std::log(1000.0 / 20.0) / std::log(1000.0)));
	auto expectFIR = [&](std::initializer_list<double> taps) {
		const CBuffer<double>* curve = response.getCurve(0);
		ASSERT_NE(curve, nullptr);
		ASSERT_EQ(curve->size(), 100);
		for (int k = 0; k < 100; ++k)
			ASSERT_NEAR((*curve)[k], firLevel(taps, k == centre ? 1000.0 : 20.0 * std::pow(ratio, k)), 1e-9) << k;
	};
	expectFIR({0.5, 0.25, 0.125, 0.0625});
	ASSERT_NE(response.getCurve(1), nullptr);

	// New points: only the spline curve goes stale, with one "update".
	const int before = tree.updateCount();
	ASSERT_EQ(tree.connector->sendValues("p.curve", 0, 1, {-0.5, 0.0}), "");
	EXPECT_TRUE(response.getCurveRecord(0)->dirty);
	EXPECT_FALSE(response.getCurveRecord(1)->dirty);
	EXPECT_EQ(tree.updateCount(), before + 1);
	expectFIR({0.5, 0.25, -0.5, 0.0});
	// A band's value leaves the spline curve alone.
	ASSERT_EQ(tree.connector->sendValues("p.gain", 0, 0, {3.0}), "");
	EXPECT_FALSE(response.getCurveRecord(0)->dirty);
	EXPECT_TRUE(response.getCurveRecord(1)->dirty);
}

TEST(CFilterResponse, SplineFiltersWithoutPointsStayEmpty)
{
	struct CCase
	{
		const char* what;
		std::string attrs;
		std::string curveParam;
		const char* logged;
	};
	const CCase cases[] = {
		{"no generator array for points", "spline-filters='curve'", kCurveParam, "CFilterResponse :: GenArrayPoints is NULL // "},
		{"a name no parameter carries", "spline-filters='other' gen-array-points='ui.spline-gens'",
			"<ui:ui-param name='curve-param' genname='curve' is-spline='true' bridge='ui.curve-bridge'/>", nullptr},
		{"a parameter without a bridge", "spline-filters='curve' gen-array-points='ui.spline-gens'",
			"<ui:ui-param name='curve-param' genname='curve' is-spline='true' is-simple-attr='true' simple-max-value='1'/>", nullptr},
		{"a negative group", "spline-filters='curve' gen-array-points='ui.spline-gens'",
			"<ui:ui-param name='curve-param' genname='curve' is-spline='true' bridge='ui.curve-bridge' group-selector='-1'/>",
			nullptr},
	};
	for (const CCase& c : cases)
	{
		zem_test::CLogCapture log;
		CKeyFilterTree tree("filter-count='1' " + c.attrs, "", {3.0, 3.0, 3.0, 3.0}, c.curveParam);
		ASSERT_EQ(tree.error, "") << c.what;
		ASSERT_EQ(tree.response->getCurveCount(), 2) << c.what;
		tree.response->setRange(100, 20.0, 20000.0);
		EXPECT_EQ(tree.response->getCurve(0), nullptr) << c.what;
		EXPECT_NE(tree.response->getCurve(1), nullptr) << c.what << ": the band still draws";
		std::string text;
		for (const std::string& line : log.lines)
			text += line + "\n";
		if (c.logged != nullptr)
		{
			EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << "\n" << text;
		}
	}
}

TEST(CFilterResponse, AFilterCountWithoutAGroupCountsAsAbsent)
{
	zem_test::CLogCapture log;
	// The count parameter on the gain bridge (2.0 in group 0): read in its group it adds two
	// bands; with group −1 the attribute's three stand.
	CKeyFilterTree counted("filter-count='3'", "<ui:ui-param name='filter-count-param' bridge='ui.gain-bridge'/>");
	ASSERT_EQ(counted.error, "");
	EXPECT_EQ(counted.response->getCurveCount(), 2);
	CKeyFilterTree ungrouped("filter-count='3'", "<ui:ui-param name='filter-count-param' bridge='ui.gain-bridge' group-selector='-1'/>");
	ASSERT_EQ(ungrouped.error, "");
	EXPECT_EQ(ungrouped.response->getCurveCount(), 3);
}

TEST(CFilterResponse, BandLevelsWeightTheCurves)
{
	CKeyFilterTree tree("filter-count='2'");
	ASSERT_EQ(tree.error, "");
	CFilterResponse& response = *tree.response;
	response.setRange(100, 20.0, 20000.0);
	CFilterResponse::CFilterCurve& band = *response.getCurveRecord(1);
	band.weight = 0.5;
	band.weightedDirty = true;
	// Newer than any frame time: the band counts as active.
	band.activityTime = 1e9;
	const CBuffer<double>* weighted = response.getWeightedCurve(1);
	ASSERT_NE(weighted, nullptr);
	const CBuffer<double>& plain = *response.getCurve(1);
	ASSERT_EQ(weighted->size(), plain.size());
	EXPECT_NEAR((*weighted)[50], 20.0 * std::log10(0.5 * std::pow(10.0, plain[50] / 20.0) + 0.5), 1e-9);

	// A band level older than the inactive timeout (0.35 s at frame time 100) shows no weighted
	// curve; the plain one stays.
	auto* shared = tree.get<CWindowSharedData>("ui.window-shared-data");
	ASSERT_NE(shared, nullptr);
	shared->frameTime = 100.0;
	band.activityTime = 100.0 - 0.34;
	EXPECT_NE(response.getWeightedCurve(1), nullptr);
	band.activityTime = 100.0 - 0.36;
	EXPECT_EQ(response.getWeightedCurve(1), nullptr);
	EXPECT_NE(response.getCurve(1), nullptr);
	band.activityTime = 1e9;

	// A reset gives every band weight 1 (the plain curve) with one "update".
	int before = tree.updateCount();
	response.onBandLevel(0, -1, 0.0);
	EXPECT_EQ(band.weight, 1.0);
	EXPECT_EQ(tree.updateCount(), before + 1);
	EXPECT_EQ(response.getWeightedCurve(1), response.getCurve(1));

	// An older time stamp than the last accepted one changes nothing and raises nothing.
	response.onBandLevel(0, 1, 5.0);
	EXPECT_EQ(band.lastDataTime, 5.0);
	before = tree.updateCount();
	band.weight = 0.25;
	response.onBandLevel(0, 1, 4.0);
	EXPECT_EQ(band.lastDataTime, 5.0);
	EXPECT_EQ(band.weight, 0.25);
	EXPECT_EQ(tree.updateCount(), before);
	EXPECT_EQ(response.getWeightedCurve(5), nullptr);
}

// The key filter's settings the engine check and the scipy export run every item at: a boost at
// 1 kHz, a cut low and broad, a steep boost high and narrow (frequency Hz, gain dB, octaves).
struct CKeySetting
{
	double freq;
	double gainDb;
	double bw;
};
constexpr CKeySetting kKeySettings[] = {{1000.0, 6.0, 1.0}, {150.0, -6.0, 2.0}, {6000.0, 12.0, 0.5}};
constexpr int kKeyFilterItems = 11;

// |Σ h[n]·e^(−jωn)|² in dB: the impulse response's spectrum at exactly that frequency (an FFT
// interpolated perfectly between its bins).
double spectrumLevel(const std::vector<double>& impulse, double freq, double fs)
{
	const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * freq / fs);
	std::complex<double> phasor = 1.0, sum = 0.0;
	for (double h : impulse)
	{
		sum += h * phasor;
		phasor *= step;
	}
	return 10.0 * std::log10(std::norm(sum));
}

// What the editor draws over the key filter is what the engine runs: for every item of
// "shared::audio.keyfilters" at three settings, the curve of the response object (its parameters
// on bridges as the editor binds them, the rate from the monitor) against the spectrum of the
// plug-in's own key filter (modKeyFilter) heard through key monitoring: one band, an impulse on
// the left input at 48 kHz.
TEST(CFilterResponse, KeyFilterCurvesMatchTheEnginesImpulseResponse)
{
	constexpr double kRate = 48000.0;
	constexpr int kImpulseLength = 16384;
	CKeyFilterTree tree("filter-count='1'");
	ASSERT_EQ(tree.error, "");
	CFilterResponse& response = *tree.response;
	response.setRange(200, 20.0, 20000.0);
	zem_test::CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	zem_test::CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.set("modKespCompressor.keymon", 1.0);
	const double keyGain = instance.value("modKespCompressor.keygain");
	ASSERT_GT(keyGain, 0.0);
	const auto silence = [](int, std::int64_t) { return 0.0; };
	double largest = 0.0;
	for (int item = 0; item < kKeyFilterItems; ++item)
		for (const CKeySetting& setting : kKeySettings)
		{
			instance.setElement("modKespCompressor.eq-params.mode", 0, item);
			instance.setElement("modKespCompressor.eq-params.freq", 0, setting.freq);
			instance.setElement("modKespCompressor.eq-params.gain", 0, std::pow(10.0, setting.gainDb / 20.0));
			instance.setElement("modKespCompressor.eq-params.bw", 0, setting.bw);
			// Past the type's cross-fade, and the last impulse's tail gone.
			instance.runSeconds(silence, 0.3);
			const std::size_t at = instance.out[0].size();
			const auto impulse = [at](int channel, std::int64_t frame) {
				return channel == 0 && frame == static_cast<std::int64_t>(at) ? 1.0 : 0.0;
			};
			for (int done = 0; done < kImpulseLength; done += 512)
				instance.run(impulse, 512);
			std::vector<double> heard(instance.out[0].begin() + static_cast<std::ptrdiff_t>(at), instance.out[0].end());
			for (double& h : heard)
				h /= keyGain;

			// The editor's parameters carry the values the engine stored.
			for (const auto& [param, engineName] : {std::pair{"p.type", "mode"}, std::pair{"p.freq", "freq"},
					 std::pair{"p.gain", "gain"}, std::pair{"p.bw", "bw"}})
				ASSERT_EQ(tree.connector->sendValues(param, 0, 0, {instance.value(std::string("modKespCompressor.eq-params.") + engineName, 0, 0)}), "");
			const CBuffer<double>* curve = response.getCurve(0);
			ASSERT_NE(curve, nullptr) << item;
			ASSERT_EQ(curve->size(), 200);
			const double ratio = std::pow(1000.0, 1.0 / 199.0);
			const int centre = static_cast<int>(std::lround(199.0 * std::log(setting.freq / 20.0) / std::log(1000.0)));
			int compared = 0;
			for (int k = 0; k < curve->size(); ++k)
			{
				const double freq = k == centre ? setting.freq : 20.0 * std::pow(ratio, k);
				const double expected = spectrumLevel(heard, freq, kRate);
				if (expected < -60.0)
					continue;
				const double difference = std::fabs((*curve)[k] - expected);
				largest = std::max(largest, difference);
				++compared;
				ASSERT_LT(difference, 0.05) << "item " << item << " at " << setting.freq << " Hz, point " << k << " (" << freq << " Hz)";
			}
			// Every filter passes a good part of the band: an engine that went silent fails here.
			EXPECT_GT(compared, 60) << "item " << item << " at " << setting.freq << " Hz";
		}
	char figure[32];
	std::snprintf(figure, sizeof figure, "%.3g", largest);
	RecordProperty("largest_difference_db", figure);
}

// Writes stages and their evaluated grids for the scipy cross-check
// (tests/Audio/Filters/filter_responses.py), which runs this test with ZEM_RESPONSE_EXPORT naming
// the file to write. Row: "response label w0 ratio n M K b… a… levels…".
TEST(CFilterResponse, ExportForTheResponseCheck)
{
	const char* path = std::getenv("ZEM_RESPONSE_EXPORT");
	if (path == nullptr)
		GTEST_SKIP() << "run by filter_responses.py";
	std::ofstream out(path);
	ASSERT_TRUE(out.good());
	out.precision(17);
	CFilterResponse response;
	response.firWorkerOverride = 8;
	auto writeRow = [&](const std::string& label, const std::vector<const CAudioFilterStage*>& stages, const CGrid& g,
						const double* levels) {
		// Stages beyond the first are folded into one by the script through polynomial products.
		out << "response " << label << " " << g.w0 << " " << g.ratio << " " << g.n << " " << stages.size();
		for (const CAudioFilterStage* stage : stages)
		{
			out << " " << stage->coeffA.count() << " " << stage->coeffB.count();
			for (double c : stage->coeffA)
				out << " " << c;
			for (double c : stage->coeffB)
				out << " " << c;
		}
		for (int k = 0; k < g.n; ++k)
			out << " " << levels[k];
		out << "\n";
	};
	auto write = [&](const std::string& label, const std::vector<const CAudioFilterStage*>& stages, const CGrid& g) {
		std::vector<double> power(static_cast<std::size_t>(g.n)), levels(static_cast<std::size_t>(g.n));
		bool first = true;
		for (const CAudioFilterStage* stage : stages)
		{
			response.evaluateStage(stage, power.data(), levels.data(), g.n, first, g.w0, g.ratio);
			first = false;
		}
		writeRow(label, stages, g, levels.data());
	};
	const CAudioFilterStage peak = peakStage();
	write("peak_48k", {&peak}, grid(20.0, 16000.0, 500, 48000.0));
	write("peak_44k1_to_40k", {&peak}, grid(20.0, 22000.0, 700, 44100.0));
	const CAudioFilterStage firstOrder = makeStage({0.5, 0.5}, {0.0});
	const CAudioFilterStage lowShelf = makeStage({1.2, -0.9}, {-0.8});
	write("two_stages", {&peak, &lowShelf}, grid(20.0, 20000.0, 300, 48000.0));
	write("first_order", {&firstOrder}, grid(20.0, 20000.0, 300, 48000.0));
	for (int taps : {1, 2, 3, 8, 31, 64, 255, 1024})
	{
		const CAudioFilterStage fir = firStage(randomTaps(taps, static_cast<std::uint32_t>(1000 + taps)));
		write("fir_" + std::to_string(taps), {&fir}, grid(20.0, 20000.0, 500, 48000.0));
	}

	// Every key-filter item at the engine check's settings, as the generator designs it at 48 kHz
	// and the chain evaluation draws it (no centre point: freqz knows only the grid).
	zem_test::CConverterTree shared;
	auto* keyFilters = dynamic_cast<CAudioFilterGenArray*>(shared.root->findObject(CString("shared::audio.keyfilters")));
	ASSERT_NE(keyFilters, nullptr);
	const CGrid keyGrid = grid(20.0, 20000.0, 200, 48000.0);
	for (int item = 0; item < kKeyFilterItems; ++item)
		for (const CKeySetting& setting : kKeySettings)
		{
			const auto chain = zem_test::design(keyFilters->getGenerator(item),
				zem_test::CFilterValues::band(setting.freq, setting.gainDb, setting.bw), 48000.0);
			CBuffer<double> power, levels;
			response.evaluateChain(*chain, keyGrid.n, 20.0, 20000.0, 48000.0, 0.0, power, levels);
			ASSERT_EQ(levels.size(), keyGrid.n);
			std::vector<const CAudioFilterStage*> stages;
			for (std::int32_t i = 0; i < chain->stageCount(); ++i)
				stages.push_back(chain->stages[i]);
			writeRow("keyfilter_" + std::to_string(item) + "_" + std::to_string(static_cast<int>(setting.freq)), stages,
				keyGrid, levels.data());
		}
}

} // namespace
} // namespace ZEM_UNITY_ID
