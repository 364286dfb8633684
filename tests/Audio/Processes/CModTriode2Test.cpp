#include "Audio/Processes/CModTriode2.h"

#include "support/AllocationHook.h"
#include "support/ModuleHarness.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zem;
using zem_test::CProcessRig;

namespace {

double audio(int channel, std::int64_t frame)
{
	return (channel == 0 ? 0.5 : 0.3) * std::sin(0.13 * double(frame));
}

double gain(int, std::int64_t frame)
{
	return 0.6 + 0.3 * std::sin(0.0007 * double(frame));
}

// The compressor's defaults in internal values, by key.
const double kDefaults[CModTriode2Module::kKeyCount] = {1.0, 1.0, 400.0, -5.0, 1000.0, 1.0, 21000.0, 5.0,
	0.25118864315095796};

// A smooth-updating stereo stage at the defaults, fed audio on port 0 and a gain on port 1;
// `storages` receives the parameter values by key.
void connectStage(CProcessRig& rig, std::vector<CAudioParamStorage*>& storages)
{
	for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
	{
		storages.push_back(rig.values({kDefaults[key]}));
		rig.bindKey(key, storages.back());
	}
	rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, audio);
	rig.addSource(1, {{0, 0, 0}, {1, 0, 0}}, gain);
	rig.connect();
}

constexpr const char* kStage = "<audio:modTriode2 name='p' is-smooth-update='true' xfade-length='0.015'/>";

} // namespace

// The tag builds a stage per channel; each finds its channel of port 1 as the gain input and
// matches the module driven directly with the same gain.
TEST(CModTriode2, StagePerChannelWithTheGainOfPort1)
{
	CProcessRig rig("test/triode/port1.xml", kStage);
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	for (int block = 0; block < 8; ++block)
		rig.runBlock(256);
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	ASSERT_NE(terminal, nullptr);
	ASSERT_EQ(terminal->slotCount(), 2);
	for (int channel = 0; channel < 2; ++channel)
	{
		auto* stage = dynamic_cast<CModTriode2Module*>(terminal->slot(channel)->current);
		ASSERT_NE(stage, nullptr);
		EXPECT_NE(stage->secondInput, nullptr);
		EXPECT_TRUE(stage->hasRestState());

		zem_test::CModuleHarness<CModTriode2Module> direct(48000.0);
		for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
			direct.set(key, kDefaults[key]);
		direct.update(true);
		std::vector<double> x(2048);
		std::vector<double> g(2048);
		for (int i = 0; i < 2048; ++i)
		{
			x[std::size_t(i)] = audio(channel, i);
			g[std::size_t(i)] = gain(channel, i);
		}
		CAudioChannelSource second;
		second.buffer = g.data();
		direct.module.secondInput = &second;
		const std::vector<double> expected = direct.run(x, 2048);
		direct.module.secondInput = nullptr;
		const std::vector<double>& out = *rig.channel(channel);
		ASSERT_EQ(out.size(), expected.size());
		for (std::size_t i = 0; i < out.size(); ++i)
			ASSERT_NEAR(out[i], expected[i], 1e-12) << channel << " " << i;
	}
}

// A parameter change builds a fresh stage (its own search) and cross-fades to it; neither the
// search nor the fade calls the heap, and the output stays finite.
TEST(CModTriode2, ChangesCrossFadeWithoutHeapCalls)
{
	CProcessRig rig("test/triode/fade.xml", kStage);
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	const double powers[] = {300.0, 500.0};
	const auto run = [&](int blocks) {
		for (int block = 0; block < blocks; ++block)
		{
			if (block % 25 == 0)
			{
				const double power = powers[(block / 25) % 2];
				storages[CModTriode2Module::kKeyPower]->setDefaultElements(&power, 1, nullptr);
				rig.changeKey(CModTriode2Module::kKeyPower);
			}
			rig.runBlock(512);
		}
	};
	// The first round lets the pools and the recording grow.
	run(100);
	rig.sink->channels[0].reserve(rig.sink->channels[0].size() + 400 * 512);
	rig.sink->channels[1].reserve(rig.sink->channels[1].size() + 400 * 512);
	{
		zem_test::CAllocationScope scope;
		run(400);
		const std::uint64_t heapCalls = scope.counts().heapCalls;
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(heapCalls, 0u);
		}
	}
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	auto* stage = dynamic_cast<CModTriode2Module*>(terminal->slot(0)->current);
	ASSERT_NE(stage, nullptr);
	EXPECT_EQ(stage->P, 500.0);
	for (int channel = 0; channel < 2; ++channel)
		for (double v : *rig.channel(channel))
			ASSERT_TRUE(std::isfinite(v));
}
