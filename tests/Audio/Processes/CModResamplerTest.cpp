#include "Audio/Processes/CModResampler.h"

#include "support/AllocationHook.h"
#include "support/GraphTestFixture.h"
#include "support/SharedTreeScope.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CBucketTable.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Stage definitions where the plug-in keeps them; pass-through processes stand in for the
// filters, so that the chain's order and the rate stages show in its output (with the one
// converter that test parameters use).
constexpr const char* kStageDefinitions =
	"<core:object><core:object name='audio'>"
	"<audio:modInterpolator name='modUpsamplerInterpolator'/>"
	"<audio:modDecimator name='modDownsamplerDecimator'/>"
	"<test:pass name='modUpsamplerFilterSteep'/>"
	"<test:pass name='modDownsamplerFilterSteep'/>"
	"<test:pass name='modResamplerFilterSoft'/>"
	"<core:object name='paramcvt'><audio:cvt-real name='real' decimals='2'/></core:object>"
	"</core:object></core:object>";

class CModResamplerTest : public zem_test::CGraphTestFixture
{
protected:
	void SetUp() override
	{
		CGraphTestFixture::SetUp();
		shared = std::make_unique<zem_test::CSharedTreeScope>("test/resampler/shared.xml", kStageDefinitions);
	}
	void TearDown() override
	{
		dropGraph();
		shared.reset();
		CGraphTestFixture::TearDown();
	}

	// Both directions are defined; the one named is instantiated into the fixture's graph.
	CModResampler& build(bool isUp)
	{
		instantiate(definition("up", true) + definition("down", false), isUp ? "up" : "down");
		addSource(0, {{0, 0}, {1, 0}});
		return *static_cast<CModResampler*>(process);
	}
	static std::string definition(const std::string& name, bool isUp)
	{
		return "<audio:modResampler name='" + name + "' is-upsampler='" + (isUp ? "true" : "false")
			+ "'><audio:param-alloc param-name='mode' index='0'/><audio:param-alloc param-name='host-mode' index='1'/>"
			  "<audio:param-remap name='r'>mode=/os-mode; host-mode=/os-host-mode</audio:param-remap>"
			  "</audio:modResampler>";
	}
	void setModes(double mode, double hostMode)
	{
		setParam("os-mode", {mode});
		setParam("os-host-mode", {hostMode});
	}
	// Stage names without the sequence's own name.
	static std::vector<std::string> stageNames(const CModResampler& resampler)
	{
		std::vector<std::string> names;
		for (std::int32_t i = 0; i < resampler.stageCount(); ++i)
			names.push_back(resampler.stageAt(i).name.substring(resampler.name().length() + 1).toNarrow().c_str());
		return names;
	}
	// Which definition each stage was built from: I(nterpolator), D(ecimator), U(p steep),
	// W (down steep), S(oft).
	static std::string stageKinds(const CModResampler& resampler)
	{
		std::string kinds;
		for (std::int32_t i = 0; i < resampler.stageCount(); ++i)
		{
			const CAudioProcessDefBase* def = resampler.stageAt(i).process->definition;
			kinds += def == resampler.stageDef ? (resampler.isUpsampler ? 'I' : 'D')
				: def == resampler.upFilterDef ? 'U'
				: def == resampler.downFilterDef ? 'W'
				: def == resampler.softFilterDef ? 'S'
												  : '?';
		}
		return kinds;
	}

	std::unique_ptr<zem_test::CSharedTreeScope> shared;
};

} // namespace

TEST(CModResampler, TargetStagesFollowModeAndHostMode)
{
	struct Case
	{
		std::int32_t mode;
		std::int32_t hostMode;
		std::int32_t stages;
	};
	for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 2}, Case{3, 0, 4}, Case{4, 0, 6}, Case{0, 2, 4}, Case{0, 0, 0},
			 Case{4, -1, 2}, Case{1, -3, 6}, Case{2, 3, 2}})
		EXPECT_EQ(CModResampler::targetStages(c.mode, c.hostMode), c.stages) << c.mode << " " << c.hostMode;
}

// Up-sampling chains grow and shrink at their end, down-sampling chains at their front; names
// carry a counter that never repeats.
TEST_F(CModResamplerTest, OctavesComeAndGoAtTheOuterEnd)
{
	struct Step
	{
		double mode;
		double hostMode;
		std::vector<std::string> up;
		std::string upKinds;
		std::vector<std::string> down;
		std::string downKinds;
	};
	const Step steps[] = {
		{1, 0, {}, "", {}, ""},
		{4, 0,
			{"modInterpInterp0", "modFilter1", "modInterpInterp2", "modFilter3", "modInterpInterp4", "modFilter5"},
			"IUISIS",
			{"modFilter5", "modInterpDecim4", "modFilter3", "modInterpDecim2", "modFilter1", "modInterpDecim0"},
			"SDSDWD"},
		{2, 0, {"modInterpInterp0", "modFilter1"}, "IU", {"modFilter1", "modInterpDecim0"}, "WD"},
		{0, 2, {"modInterpInterp0", "modFilter1", "modInterpInterp6", "modFilter7"}, "IUIS",
			{"modFilter7", "modInterpDecim6", "modFilter1", "modInterpDecim0"}, "SDWD"},
		{4, -1, {"modInterpInterp0", "modFilter1"}, "IU", {"modFilter1", "modInterpDecim0"}, "WD"},
	};
	for (bool isUp : {true, false})
	{
		SCOPED_TRACE(isUp ? "up" : "down");
		CModResampler& resampler = build(isUp);
		for (const Step& s : steps)
		{
			SCOPED_TRACE(std::to_string(s.mode) + " " + std::to_string(s.hostMode));
			setModes(s.mode, s.hostMode);
			runBlock();
			EXPECT_EQ(stageNames(resampler), isUp ? s.up : s.down);
			EXPECT_EQ(stageKinds(resampler), isUp ? s.upKinds : s.downKinds);
			const double factor = double(1 << (resampler.stageCount() / 2));
			EXPECT_EQ(sink->inputSampleRate, isUp ? 44100.0 * factor : 44100.0 / factor);
		}
	}
}

// Without stages the input passes through; an up chain into a down chain of the same factor
// returns the input at its rate, scaled by the interpolators' gain of 2 per octave.
TEST_F(CModResamplerTest, ChainsRoundTripTheSignal)
{
	CModResampler& up = build(true);
	runBlock();
	expectPassedThrough(0, 0);
	expectPassedThrough(1, 1);

	// The down-sampler between the up-sampler and the sink.
	CString downName("plugin.down");
	const auto* downDef = dynamic_cast<const CAudioProcessDefBase*>(root->findObject(CString("down")));
	ASSERT_NE(downDef, nullptr);
	CAudioProcessBase* down = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(
				  CAudioProcessDefBase::instantiate(downDef, down, &downName, &context, 0, 0, &cache, false, false)),
		"");
	up.disconnectOutput(sink.get(), 0, 0);
	up.connectOutput(down, 0, 0);
	down->connectOutput(sink.get(), 0, 0);
	setModes(4, 0);
	sink->channels.clear();
	for (int b = 0; b < 4; ++b)
	{
		sources[0]->run(64);
		up.process();
		down->process();
		sink->process();
	}
	EXPECT_EQ(up.stageCount(), 6);
	EXPECT_EQ(static_cast<CModResampler*>(down)->stageCount(), 6);
	EXPECT_EQ(sink->inputSampleRate, 44100.0);
	for (int c = 0; c < 2; ++c)
	{
		ASSERT_EQ(sink->channels[c].size(), 256u);
		for (std::size_t i = 0; i < 256; ++i)
			ASSERT_EQ(sink->channels[c][i], 8.0 * signal(c, std::int64_t(i) + 64)) << i;
	}
	up.disconnectOutput(down, 0, 0);
	down->detach();
	zemDelete(down);
}

// A stage whose process cannot be built stays out of the chain: its neighbours connect and the
// audio still flows (here the second octave lacks its filter).
TEST_F(CModResamplerTest, AStageThatCannotBeBuiltIsBridged)
{
	std::string definitions = kStageDefinitions;
	definitions.replace(definitions.find("<test:pass name='modResamplerFilterSoft'/>"),
		std::string("<test:pass name='modResamplerFilterSoft'/>").size(), "<test:unbuilt name='modResamplerFilterSoft'/>");
	shared.reset();
	shared = std::make_unique<zem_test::CSharedTreeScope>("test/resampler/unbuilt.xml", definitions);
	CModResampler& resampler = build(true);
	setModes(3, 0);
	runBlock();
	ASSERT_EQ(resampler.stageCount(), 4);
	EXPECT_EQ(resampler.stageAt(3).process, nullptr);
	EXPECT_EQ(sink->inputSampleRate, 4 * 44100.0);
	const std::vector<double>& out = sink->channels[0];
	ASSERT_EQ(out.size(), 256u);
	for (std::size_t i = 0; i < out.size(); ++i)
		ASSERT_EQ(out[i], i % 4 == 0 ? 4.0 * signal(0, std::int64_t(i / 4)) : 0.0) << i;

	// Going back to one octave removes the broken stage with its neighbour.
	setModes(2, 0);
	runBlock();
	EXPECT_EQ(resampler.stageCount(), 2);
	EXPECT_EQ(sink->inputSampleRate, 2 * 44100.0);
}

TEST_F(CModResamplerTest, InitFailsWithoutASharedDefinition)
{
	for (const char* missing : {"modUpsamplerInterpolator", "modDownsamplerFilterSteep", "modResamplerFilterSoft"})
	{
		SCOPED_TRACE(missing);
		std::string definitions = kStageDefinitions;
		definitions.replace(definitions.find(std::string("name='") + missing + "'"), 6, "name='x");
		shared.reset();
		shared = std::make_unique<zem_test::CSharedTreeScope>(std::string("test/resampler/no-") + missing + ".xml", definitions);
		std::string error;
		CObject* tree = zem_test::loadTree(std::string("test/resampler/def-") + missing + ".xml",
			"<core:object>" + definition("up", true) + "</core:object>", error);
		const auto* def = dynamic_cast<const CAudioProcessDefBase*>(tree->findObject(CString("up")));
		CAudioProcessBase* built = nullptr;
		const std::string text = zem_test::takeText(
			CAudioProcessDefBase::instantiate(def, built, &name, &context, 0, 0, &cache, false, false), true);
		EXPECT_NE(text.find(std::string("Unable to find object 'shared::audio.") + missing + "'"), std::string::npos) << text;
		EXPECT_NE(text.find("Audio/Processes/CModResampler"), std::string::npos) << text;
		zemDelete(built);
		tree->release();
	}
}

namespace {

// The plug-in's own stage and filter definitions; "lp" switches the filters to linear phase.
// The chains come from a stage preparer, served before every block as the engine's main thread
// serves it (tests of the resampler on its own, without one, build them on the audio side).
class CModResamplerOversamplingTest : public zem_test::CGraphTestFixture
{
protected:
	static constexpr double kRate = 48000.0;

	void SetUp() override
	{
		CGraphTestFixture::SetUp();
		context.contextData = &table;
		preparer = std::make_unique<CModStagePreparer>();
		context.stagePreparer = preparer.get();
	}
	static std::string definition(const std::string& name, bool isUp)
	{
		return "<audio:modResampler name='" + name + "' is-upsampler='" + (isUp ? "true" : "false")
			+ "'><audio:param-alloc param-name='mode' index='0'/><audio:param-alloc param-name='host-mode' index='1'/>"
			  "<audio:param-remap name='r'>mode=/os-mode; host-mode=/os-host-mode</audio:param-remap>"
			  "</audio:modResampler>";
	}
	// Source → up-sampler (→ down-sampler) → sink at kRate, `octaves` of linear-phase or IIR filters;
	// with `downOnly` the source runs at the high rate into the down-sampler alone. The source
	// has `channels` channels at `latency`.
	void build(int octaves, bool isLinearPhase, bool withDown, zem_test::CSignalSource::Signal signal,
		bool downOnly = false, std::int32_t latency = 0, std::int32_t channels = 1)
	{
		releaseDown();
		instantiate(definition("up", true) + definition("down", false), downOnly ? "down" : "up");
		setParam("os-mode", {double(octaves + 1)});
		setParam("os-host-mode", {0.0});
		setParam("plugin.modMain.lp-oversampling-enable", {isLinearPhase ? 1.0 : 0.0});
		std::vector<CAudioChannelFormat> format;
		for (std::int32_t c = 0; c < channels; ++c)
			format.push_back({c, 0, latency});
		sources.push_back(std::make_unique<zem_test::CSignalSource>(&cache, format,
			downOnly ? kRate * double(1 << octaves) : kRate, std::move(signal)));
		sources.back()->connectOutput(process, 0, 0);
		if (!withDown)
			return;
		const auto* downDef = dynamic_cast<const CAudioProcessDefBase*>(root->findObject(CString("down")));
		ASSERT_EQ(zem_test::takeFirstLine(CAudioProcessDefBase::instantiate(
					  downDef, down, &downName, &context, 0, 0, &cache, false, false)),
			"");
		process->disconnectOutput(sink.get(), 0, 0);
		process->connectOutput(down, 0, 0);
		down->connectOutput(sink.get(), 0, 0);
	}
	void TearDown() override
	{
		releaseDown();
		dropGraph();
		// The chains handed back unbind their parameters from the collector.
		context.stagePreparer = nullptr;
		preparer.reset();
		CGraphTestFixture::TearDown();
	}
	void releaseDown()
	{
		if (down == nullptr)
			return;
		process->disconnectOutput(down, 0, 0);
		down->detach();
		zemDelete(down);
		down = nullptr;
	}
	void run(int blocks, std::int32_t frames = 256)
	{
		for (int b = 0; b < blocks; ++b)
		{
			if (context.stagePreparer != nullptr)
				context.stagePreparer->prepareDue();
			sources[0]->run(frames);
			process->process();
			if (down != nullptr)
				down->process();
			sink->process();
		}
	}

	// The up-sampler's chain as the resampler runs it: its stage count and filter choice.
	CModStageChain::CKey liveKey(const char* resampler) const
	{
		const CModStagePreparer::CSlot* slot = preparer->findSlot(CString(resampler));
		return slot != nullptr ? CModStageChain::CKey::unpack(slot->liveKey.load()) : CModStageChain::CKey{-1, -1};
	}

	// The main thread sets "os-mode" and, when `isServed`, builds its chains; the value reaches
	// processing with the next block.
	void setMode(double mode, bool isServed)
	{
		collector->getParam(CString("os-mode"))->setValue(0, nullptr, nullptr, mode);
		if (isServed)
			preparer->prepareDue();
		CAudioParamChangeList* list = collector->takePendingChanges();
		collector->applyPendingChanges(list);
		freeParamChangeList(list);
	}

	// One block of the audio side alone.
	void run1(std::int32_t frames)
	{
		sources[0]->run(frames);
		process->process();
		if (down != nullptr)
			down->process();
		sink->process();
	}

	// A graph with both resamplers playing a sine at 4X, its chains built and taken in by both.
	void playAtFourX()
	{
		build(0, false, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
		sink->isRecording = false;
		run(1, 512);
		setMode(3.0, true);
		for (int b = 0; b < 4 && liveKey("plugin.down").stages != 4; ++b)
		{
			preparer->prepareDue();
			run1(512);
		}
		ASSERT_EQ(liveKey("plugin.up").stages, 4);
		ASSERT_EQ(liveKey("plugin.down").stages, 4);
	}

	CBucketTable table;
	CString downName{"plugin.down"};
	CAudioProcessBase* down = nullptr;
	// Outlives the graph and goes before the collector, as in the engine.
	std::unique_ptr<CModStagePreparer> preparer;
};

// Amplitude of the tone at `freq` (least squares over whole samples) and the RMS of what is
// left, over y[from…].
struct CToneFit
{
	double amplitude = 0.0;
	double residual = 0.0;
};

CToneFit fitTone(const std::vector<double>& y, std::size_t from, double freq, double rate)
{
	double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
	for (std::size_t n = from; n < y.size(); ++n)
	{
		const double w = 2.0 * std::numbers::pi * freq * double(n) / rate;
		const double c = std::cos(w), s = std::sin(w);
		cc += c * c;
		ss += s * s;
		cs += c * s;
		yc += y[n] * c;
		ys += y[n] * s;
	}
	const double det = cc * ss - cs * cs;
	const double a = (yc * ss - ys * cs) / det;
	const double b = (ys * cc - yc * cs) / det;
	double residual = 0.0;
	for (std::size_t n = from; n < y.size(); ++n)
	{
		const double w = 2.0 * std::numbers::pi * freq * double(n) / rate;
		const double e = y[n] - a * std::cos(w) - b * std::sin(w);
		residual += e * e;
	}
	return {std::hypot(a, b), std::sqrt(residual / double(y.size() - from))};
}

double decibels(double ratio)
{
	return 20.0 * std::log10(ratio);
}

} // namespace

// The IIR half-bands in front of the decimators compute only the samples those keep (the odd
// ones when the latency in front of a decimator is odd), two channels at a time: the output is
// exactly that of filters computing every sample. (Silence first, so that the full filters,
// chosen only once the chain stands, start from the same state.)
TEST_F(CModResamplerOversamplingTest, DecimatedHalfBandsGiveTheFullOutput)
{
	auto signal = [](int channel, std::int64_t frame) {
		const double t = double(frame);
		return frame < 2048 ? 0.0 : 0.3 * std::sin(0.0123 * t + channel) + 0.2 * std::sin(2.71 * t) + 0.1 * std::sin(1.9 * t * t * 1e-5);
	};
	for (std::int32_t latency : {0, 1, 6})
	{
		SCOPED_TRACE(latency);
		std::vector<double> outputs[2][2];
		for (bool isDecimated : {true, false})
		{
			build(3, false, false, signal, true, latency, 2);
			run(1, 2048);
			auto& resampler = *static_cast<CModResampler*>(process);
			ASSERT_EQ(resampler.stageCount(), 6);
			for (std::int32_t i = 0; i < resampler.stageCount(); ++i)
			{
				EXPECT_EQ(resampler.stageAt(i).process->isOutputDecimated, i % 2 == 0) << i;
				resampler.stageAt(i).process->isOutputDecimated = isDecimated && i % 2 == 0;
			}
			run(12, 2048);
			EXPECT_EQ(sink->inputSampleRate, kRate);
			for (int c = 0; c < 2; ++c)
				outputs[isDecimated][c] = sink->channels[c];
		}
		for (int c = 0; c < 2; ++c)
		{
			ASSERT_EQ(outputs[0][c].size(), 13u * 256u);
			EXPECT_EQ(outputs[1][c], outputs[0][c]) << c;
			EXPECT_GT(*std::max_element(outputs[1][c].begin(), outputs[1][c].end()), 0.1) << c;
		}
	}
}

// An impulse through the up and down chains arrives whole at the reported latency, symmetric
// around it (linear phase); the IIR half-bands report none. (The FIR filters take the input
// before their first sample to equal it, so the impulse comes after a stretch of silence.)
TEST_F(CModResamplerOversamplingTest, ImpulseArrivesAtTheReportedLatency)
{
	struct Case
	{
		int octaves;
		bool isLinearPhase;
		std::int32_t latency;
	};
	for (const Case& c : {Case{1, true, 527}, Case{2, true, 559}, Case{3, true, 575}, Case{1, false, 0},
			 Case{2, false, 0}, Case{3, false, 0}})
	{
		SCOPED_TRACE(std::to_string(c.octaves) + (c.isLinearPhase ? " linear phase" : " IIR"));
		constexpr std::int64_t kAt = 100;
		build(c.octaves, c.isLinearPhase, true, [](int, std::int64_t frame) { return frame == kAt ? 1.0 : 0.0; });
		run(12);
		EXPECT_EQ(sink->inputSampleRate, kRate);
		EXPECT_EQ(sink->inputLatency, c.latency);
		const std::vector<double>& y = sink->channels[0];
		const auto peak = std::size_t(std::max_element(y.begin(), y.end(), [](double a, double b) {
			return std::abs(a) < std::abs(b);
		}) - y.begin());
		if (!c.isLinearPhase)
			continue;
		EXPECT_EQ(peak, std::size_t(kAt + c.latency));
		EXPECT_NEAR(y[peak], 1.0, 0.02);
		for (std::size_t k = 1; k < 40; ++k)
			ASSERT_NEAR(y[peak - k], y[peak + k], 1e-12) << k;
	}
}

// Pass band flat to 20 kHz at 48 kHz; images of the up-sampler and what the round trip adds
// far below it.
TEST_F(CModResamplerOversamplingTest, PassBandAndImageRejection)
{
	for (bool isLinearPhase : {false, true})
		for (int octaves : {1, 2, 3})
			for (double f : {100.0, 1000.0, 10000.0, 20000.0})
			{
				SCOPED_TRACE(std::to_string(octaves) + (isLinearPhase ? " linear phase " : " IIR ") + std::to_string(f));
				const auto tone = [f](int, std::int64_t n) {
					return 0.5 * std::sin(2.0 * std::numbers::pi * f * double(n) / kRate);
				};
				build(octaves, isLinearPhase, true, tone);
				run(60);
				const CToneFit roundTrip = fitTone(sink->channels[0], 6000, f, kRate);
				EXPECT_NEAR(decibels(roundTrip.amplitude / 0.5), 0.0, 1e-4);
				EXPECT_LT(decibels(roundTrip.residual / 0.5), -200.0);

				build(octaves, isLinearPhase, false, tone);
				run(60);
				const CToneFit up = fitTone(sink->channels[0], std::size_t(6000) << octaves, f, kRate * double(1 << octaves));
				EXPECT_NEAR(decibels(up.amplitude / 0.5), 0.0, 1e-4);
				EXPECT_LT(decibels(up.residual / 0.5), isLinearPhase ? -175.0 : -150.0);
			}
}

// A tone above the base rate's Nyquist frequency at the high rate does not fold back into the
// pass band.
TEST_F(CModResamplerOversamplingTest, DownSamplerRejectsAliases)
{
	for (bool isLinearPhase : {false, true})
		for (int octaves : {1, 2, 3})
			for (double f : {27000.0, 30000.0, 40000.0})
			{
				SCOPED_TRACE(std::to_string(octaves) + (isLinearPhase ? " linear phase " : " IIR ") + std::to_string(f));
				const double rate = kRate * double(1 << octaves);
				build(octaves, isLinearPhase, false,
					[f, rate](int, std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * f * double(n) / rate); },
					true);
				for (int b = 0; b < 60; ++b)
				{
					sources[0]->run(256 << octaves);
					process->process();
					sink->process();
				}
				EXPECT_EQ(sink->inputSampleRate, kRate);
				const std::vector<double>& y = sink->channels[0];
				double power = 0.0;
				for (std::size_t n = 6000; n < y.size(); ++n)
					power += y[n] * y[n];
				// The IIR half-band's transition band reaches past 27 kHz (at 48 kHz).
				const double limit = isLinearPhase ? -185.0 : f < 28000.0 ? -85.0 : -150.0;
				EXPECT_LT(decibels(std::sqrt(power / double(y.size() - 6000)) / 0.5), limit);
			}
}

// Mode changes while audio runs, the resamplers building their stages themselves (no stage
// preparer): after one warm-up round through the same changes (pools, parameters and FFT plans
// then exist), the stages come and go without system-heap calls or mutex waits on the audio
// thread.
TEST_F(CModResamplerOversamplingTest, ModeChangesMakeNoHeapCalls)
{
	context.stagePreparer = nullptr;
	build(0, false, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
	sink->isRecording = false;
	// Counts the audio side only: the parameter changes come from the test's thread in a plug-in.
	zem_test::CAllocationCounts counts;
	const auto round = [this, &counts] {
		for (bool isLinearPhase : {false, true})
		{
			setParam("plugin.modMain.lp-oversampling-enable", {isLinearPhase ? 1.0 : 0.0});
			for (double mode : {1.0, 2.0, 4.0, 3.0, 1.0})
			{
				setParam("os-mode", {mode});
				zem_test::CAllocationScope scope;
				run(50, 512);
				counts.heapCalls += scope.counts().heapCalls;
				counts.mutexWaits += scope.counts().mutexWaits;
			}
		}
	};
	round();
	counts = {};
	round();
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

// Mode and filter changes as the user makes them: the new value set on the main thread, whose
// stage preparer builds both chains at once; then, block by block, the main thread's periodic
// task and the audio side (the value reaching processing, the graph running). Without any
// warm-up, 1X → 2X → 8X → 4X → 1X every 50 blocks with IIR and then linear-phase filters, and
// the filter choice changed under a running 4X chain: the audio side calls the system heap not
// once and never waits on a mutex, both resamplers change in the block the value arrives, and
// every chain came from the main thread.
TEST_F(CModResamplerOversamplingTest, PreparedModeChangesMakeNoHeapCalls)
{
	build(0, false, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
	sink->isRecording = false;
	run(1, 512);
	const std::int32_t builtAtStart = preparer->builtChainCount();
	struct CStep
	{
		double mode;
		bool isLinearPhase;
	};
	std::vector<CStep> steps;
	for (bool isLinearPhase : {false, true})
		for (double mode : {1.0, 2.0, 4.0, 3.0, 1.0})
			steps.push_back({mode, isLinearPhase});
	steps.push_back({3.0, true});
	steps.push_back({3.0, false});
	steps.push_back({3.0, true});

	zem_test::CAllocationCounts counts;
	std::int32_t changes = 0;
	for (const CStep& step : steps)
	{
		SCOPED_TRACE(std::to_string(step.mode) + (step.isLinearPhase ? " linear phase" : " IIR"));
		const CModStageChain::CKey before = liveKey("plugin.up");
		const std::int32_t stages = 2 * (std::int32_t(step.mode) - 1);
		const std::int32_t filterIndex = stages > 0 ? (step.isLinearPhase ? 1 : 0) : -1;
		changes += before.stages != stages || (stages > 0 && before.filterIndex != filterIndex) ? 1 : 0;
		// The main thread.
		collector->getParam(CString("plugin.modMain.lp-oversampling-enable"))->setValue(0, nullptr, nullptr, step.isLinearPhase ? 1.0 : 0.0);
		collector->getParam(CString("os-mode"))->setValue(0, nullptr, nullptr, step.mode);
		preparer->prepareDue();
		for (int b = 0; b < 50; ++b)
		{
			preparer->prepareDue();
			{
				zem_test::CAllocationScope scope;
				CAudioParamChangeList* list = collector->takePendingChanges();
				collector->applyPendingChanges(list);
				freeParamChangeList(list);
				run1(512);
				counts.heapCalls += scope.counts().heapCalls;
				counts.mutexWaits += scope.counts().mutexWaits;
			}
			if (b > 0)
				continue;
			for (const char* resampler : {"plugin.up", "plugin.down"})
			{
				EXPECT_EQ(liveKey(resampler).stages, stages) << resampler;
				EXPECT_EQ(liveKey(resampler).filterIndex, filterIndex) << resampler;
			}
		}
	}
	// Each change built one chain per resampler, on the main thread.
	EXPECT_EQ(preparer->builtChainCount() - builtAtStart, 2 * changes);
	EXPECT_EQ(sink->inputSampleRate, kRate);
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

// The resamplers change together: while the down-sampler's chain for a new mode is not there,
// the up-sampler keeps its chain too (the section between them keeps one rate), and both take
// theirs in the block after the down-sampler's chain came.
TEST_F(CModResamplerOversamplingTest, BothResamplersChangeInTheSameBlock)
{
	build(0, false, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
	sink->isRecording = false;
	run(1, 512);
	collector->getParam(CString("os-mode"))->setValue(0, nullptr, nullptr, 3.0);
	preparer->prepareDue();
	// The down-sampler's chain goes missing before the value arrives.
	CModStagePreparer::CSlot& downSlot = *const_cast<CModStagePreparer::CSlot*>(preparer->findSlot(CString("plugin.down")));
	for (std::atomic<CModStageChain*>& box : downSlot.mailbox)
		zemDelete(box.exchange(nullptr));
	CAudioParamChangeList* list = collector->takePendingChanges();
	collector->applyPendingChanges(list);
	freeParamChangeList(list);
	run1(512);
	EXPECT_EQ(liveKey("plugin.up").stages, 0);
	EXPECT_EQ(liveKey("plugin.down").stages, 0);
	EXPECT_EQ(sink->inputSampleRate, kRate);
	// The main thread's next task serves the down-sampler's request.
	preparer->prepareDue();
	run1(512);
	EXPECT_EQ(liveKey("plugin.up").stages, 4);
	EXPECT_EQ(liveKey("plugin.down").stages, 4);
	EXPECT_EQ(sink->inputSampleRate, kRate);
}

// Automation brings the resamplers back into the graph (their container resets them) at a
// level other than the one they left with, while the engine renders in real time: until the
// main thread has built the chains for it, both run no octave, as while they were out of the
// graph, not the chains they left with (which an earlier render or playback chose), and the
// audio side calls the heap not once. Returning at the level they left with, they keep their
// chains. Minimum and linear phase.
TEST_F(CModResamplerOversamplingTest, ResamplersReturningAtAnotherLevelRunNoOctaveUntilItsChainsCome)
{
	for (const bool isLinearPhase : {false, true})
	{
		SCOPED_TRACE(isLinearPhase ? "linear phase" : "minimum phase");
		build(0, isLinearPhase, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
		sink->isRecording = false;
		run(1, 512);
		const auto returnAndRun = [this] {
			process->reset();
			down->reset();
			zem_test::CAllocationScope scope;
			run1(512);
			return scope.counts();
		};
		// Modes: 3 is 4X, 2 is 2X, 4 is 8X.
		struct CReturn
		{
			double leftAt;
			double returnsAt;
		};
		for (const CReturn& step : {CReturn{3.0, 2.0}, CReturn{4.0, 4.0}, CReturn{4.0, 3.0}})
		{
			SCOPED_TRACE("left at mode " + std::to_string(step.leftAt) + ", back at " + std::to_string(step.returnsAt));
			const std::int32_t leftStages = 2 * (std::int32_t(step.leftAt) - 1);
			const std::int32_t wantedStages = 2 * (std::int32_t(step.returnsAt) - 1);
			setMode(step.leftAt, true);
			// A linear-phase down-sampling chain is primed anew once the up-sampler's latency is known.
			for (int b = 0; b < 4 && liveKey("plugin.down").stages != leftStages; ++b)
			{
				preparer->prepareDue();
				run1(512);
			}
			ASSERT_EQ(liveKey("plugin.up").stages, leftStages);
			ASSERT_EQ(liveKey("plugin.down").stages, leftStages);
			// Out of the graph the value changes; the main thread has not built its chains yet.
			setMode(step.returnsAt, false);
			const zem_test::CAllocationCounts counts = returnAndRun();
			const std::int32_t onReturn = step.returnsAt == step.leftAt ? leftStages : 0;
			EXPECT_EQ(liveKey("plugin.up").stages, onReturn);
			EXPECT_EQ(liveKey("plugin.down").stages, onReturn);
			EXPECT_EQ(sink->inputSampleRate, kRate);
			if (zem_test::allocationHookActive())
			{
				EXPECT_EQ(counts.heapCalls, 0u);
				EXPECT_EQ(counts.mutexWaits, 0u);
			}
			// The main thread's tasks bring the level's chains to both.
			for (int b = 0; b < 4 && liveKey("plugin.down").stages != wantedStages; ++b)
			{
				preparer->prepareDue();
				run1(512);
			}
			EXPECT_EQ(liveKey("plugin.up").stages, wantedStages);
			EXPECT_EQ(liveKey("plugin.down").stages, wantedStages);
		}
	}
}

// Only one of the two resamplers returns to the graph (a rebuild around it reset it alone) with a
// chain of another level than the one the value asks for: the two still run one level, so the
// sink behind the down-sampler gets base-rate blocks. A down-sampler that went back to no octave
// alone fed it blocks of the high rate, which the processes behind it wrote past shorter buffers
// with.
TEST_F(CModResamplerOversamplingTest, AResamplerThatReturnsAloneKeepsTheLevelOfTheOther)
{
	for (const bool isUpReturning : {false, true})
	{
		SCOPED_TRACE(isUpReturning ? "the up-sampler returns" : "the down-sampler returns");
		ASSERT_NO_FATAL_FAILURE(playAtFourX());
		// 2X before the main thread has built its chains; one resampler returns.
		setMode(2.0, false);
		if (isUpReturning)
			process->reset();
		else
			down->reset();
		for (int b = 0; b < 3; ++b)
		{
			run1(512);
			EXPECT_EQ(liveKey("plugin.up").stages, liveKey("plugin.down").stages) << "block " << b;
			EXPECT_EQ(sink->inputSampleRate, kRate) << "block " << b;
		}
		// The main thread's tasks bring the level's chains to both.
		for (int b = 0; b < 4 && liveKey("plugin.down").stages != 2; ++b)
		{
			preparer->prepareDue();
			run1(512);
			EXPECT_EQ(liveKey("plugin.up").stages, liveKey("plugin.down").stages) << "block " << b;
		}
		EXPECT_EQ(liveKey("plugin.up").stages, 2);
		EXPECT_EQ(liveKey("plugin.down").stages, 2);
	}
}

// The up-sampler returns to the graph at another level in a block the down-sampler does not run
// in, and goes back to no octave: its mark for the down-sampler holds for that block only. When
// the down-sampler runs again, blocks later, the up-sampler has taken the new level's chain and
// claimed the down-sampler's: both run that level, and the sink gets base-rate blocks. A mark kept
// past its block sent the down-sampler to no octave under the up-sampler's new level for good.
TEST_F(CModResamplerOversamplingTest, AMarkToRunNoOctaveHoldsForItsOwnBlockOnly)
{
	ASSERT_NO_FATAL_FAILURE(playAtFourX());
	// A block the down-sampler's own part does not run in: its sequence passes the block through
	// the stages it has, but it neither follows nor starts a change of chain.
	const auto runUpAlone = [this] {
		sources[0]->run(512);
		process->process();
		static_cast<CModProcessSeq*>(down)->CModProcessSeq::process();
		sink->process();
	};
	// 2X before the main thread has built its chains; the up-sampler returns alone.
	setMode(2.0, false);
	process->reset();
	runUpAlone();
	ASSERT_EQ(liveKey("plugin.up").stages, 0);
	// The main thread builds the 2X chains; the up-sampler's next block takes both.
	preparer->prepareDue();
	runUpAlone();
	ASSERT_EQ(liveKey("plugin.up").stages, 2);
	for (int b = 0; b < 3; ++b)
	{
		run1(512);
		EXPECT_EQ(liveKey("plugin.up").stages, 2) << "block " << b;
		EXPECT_EQ(liveKey("plugin.down").stages, 2) << "block " << b;
		EXPECT_EQ(sink->inputSampleRate, kRate) << "block " << b;
	}
}

// The user chooses 4X with linear-phase filters; the main thread primes both chains for it while
// the audio thread, not there yet, keeps writing the IIR choice into the filter parameter's
// processing values. The chains take the user's choice, never the values the audio thread
// writes meanwhile (ThreadSanitizer reports a read of those; the first chain of a slot, built
// before the preparer knows the filter parameter, is where the switch would read them).
ZEM_THREAD_TEST_F(CModResamplerOversamplingTest, ChainsPrimedConcurrentWithProcessingTakeTheUsersFilterChoice)
{
	build(0, false, true, [](int, std::int64_t n) { return 0.25 * std::sin(0.01 * double(n)); });
	sink->isRecording = false;
	run(1, 512);
	CAudioParam* filterChoice = collector->getParam(CString("plugin.modMain.lp-oversampling-enable"));
	filterChoice->setValue(0, nullptr, nullptr, 1.0);
	collector->getParam(CString("os-mode"))->setValue(0, nullptr, nullptr, 3.0);

	std::atomic<bool> isWriting{false};
	std::atomic<bool> isPrimed{false};
	std::thread audio([&] {
		const std::vector<double> iir = {0.0};
		const CAudioParamValueBlock block = zem_test::realBlock(0, 0, iir, true);
		for (int i = 0; i < 2'000'000 && !isPrimed.load(); ++i)
		{
			filterChoice->applyToProcessing(block);
			isWriting.store(true);
		}
		isWriting.store(true);
	});
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!isWriting.load() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	preparer->prepareDue();
	isPrimed.store(true);
	audio.join();

	for (const char* resampler : {"plugin.up", "plugin.down"})
	{
		const CModStagePreparer::CSlot* slot = preparer->findSlot(CString(resampler));
		ASSERT_NE(slot, nullptr) << resampler;
		const CModStageChain::CKey posted = slot->postedKey[CModStagePreparer::CSlot::kParamsBox];
		EXPECT_EQ(posted.stages, 4) << resampler;
		EXPECT_EQ(posted.filterIndex, 1) << resampler;
	}
}

// With linear-phase oversampling and the plug-in's uniformer ("768000=584") after the chains,
// an impulse arrives at exactly the reported 584 samples in every mode, also after the sample
// rate changes under the running graph.
TEST_F(CModResamplerOversamplingTest, UniformedLatencyIsMeasuredAsReported)
{
	std::int64_t impulseAt = -1;
	build(0, true, true, [&impulseAt](int, std::int64_t n) { return n == impulseAt ? 1.0 : 0.0; });
	std::string error;
	CObject* tree = zem_test::loadTree("test/resampler/uniformer.xml",
		"<core:object><audio:modLatencyUniformer name='lu' latencies='768000=584'/></core:object>", error);
	ASSERT_EQ(error, "");
	CString uniformerName("plugin.lu");
	CAudioProcessBase* uniformer = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(CAudioProcessDefBase::instantiate(
				  dynamic_cast<const CAudioProcessDefBase*>(tree->findObject(CString("lu"))), uniformer, &uniformerName,
				  &context, 0, 0, &cache, false, false)),
		"");
	down->disconnectOutput(sink.get(), 0, 0);
	down->connectOutput(uniformer, 0, 0);
	uniformer->connectOutput(sink.get(), 0, 0);

	zem_test::CSignalSource& source = *sources[0];
	std::int64_t frame = 0;
	for (double rate : {48000.0, 96000.0, 44100.0})
	{
		source.outputSampleRate = rate;
		source.updateOutputLinks();
		for (double mode : {1.0, 2.0, 3.0, 4.0})
		{
			SCOPED_TRACE(std::to_string(rate) + " mode " + std::to_string(mode));
			setParam("os-mode", {mode});
			// Silence until the filters of the new chain have settled, then the impulse.
			impulseAt = frame + 3000;
			const std::size_t recordFrom = sink->channels.empty() ? 0 : sink->channels[0].size();
			for (int b = 0; b < 16; ++b)
			{
				source.run(256);
				frame += 256;
				process->process();
				down->process();
				uniformer->process();
				sink->process();
			}
			EXPECT_EQ(sink->inputSampleRate, rate);
			EXPECT_EQ(sink->inputLatency, 584);
			const std::vector<double>& y = sink->channels[0];
			const std::size_t expected = recordFrom + 3000 + 584;
			const auto peak = std::size_t(std::max_element(y.begin() + std::ptrdiff_t(recordFrom), y.end(),
											  [](double a, double b) { return std::abs(a) < std::abs(b); })
				- y.begin());
			EXPECT_EQ(peak, expected);
			EXPECT_NEAR(y[peak], 1.0, 0.02);
			EXPECT_NEAR(y[peak - 1], y[peak + 1], 1e-12);
		}
	}
	down->disconnectOutput(uniformer, 0, 0);
	uniformer->detach();
	zemDelete(uniformer);
	tree->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
