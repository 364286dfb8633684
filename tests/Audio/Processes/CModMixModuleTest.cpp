#include "Audio/Processes/CModMix.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

double dry(int, std::int64_t frame)
{
	return std::sin(0.01 * double(frame));
}

double wet(int, std::int64_t frame)
{
	return 0.25 * std::cos(0.03 * double(frame));
}

// A mix process on one channel: the dry signal on port 0, the wet one on port 1 when asked.
struct CMixRig : CProcessRig
{
	CMixRig(const std::string& resource, double mix, bool withSecond) : CProcessRig(resource, "<audio:modMix name='p'/>")
	{
		mixValues = values({mix});
		bindKey(CModMixModule::kKeyMix, mixValues);
		addSource(0, {{0, 0, 0}}, dry);
		if (withSecond)
			addSource(1, {{0, 0, 0}}, wet);
		connect();
	}
	const CModMixModule& module() const { return *static_cast<const CModMixModule*>(as<CModMix>()->slot(0)->current); }
	zem::CAudioParamStorage* mixValues = nullptr;
};

} // namespace

TEST(CModMixModule, HalfCosineWeight)
{
	EXPECT_NEAR(CModMixModule::weightFor(0.25), 0.146446609, 1e-9);
	EXPECT_EQ(CModMixModule::weightFor(0.5), 0.5 - 0.5 * std::cos(M_PI * 0.5));
	EXPECT_NEAR(CModMixModule::weightFor(0.5), 0.5, 1e-16);
	EXPECT_EQ(CModMixModule::weightFor(0.0), 0.0);
}

// Which buffer goes out: the end points and a missing second input hand a buffer on; the
// middle blends (in2 - in1) w + in1.
TEST(CModMixModule, PassesOrBlends)
{
	struct Case
	{
		double mix;
		bool withSecond;
		int handedFrom;  // 0 dry, 1 wet, -1 blend
	};
	const Case cases[] = {
		{0.0, true, 0}, {1.0, true, 1}, {0.5, true, -1}, {0.25, true, -1}, {1.0, false, 0}, {0.5, false, 0},
	};
	for (const Case& c : cases)
	{
		CMixRig rig("test/mix/pass.xml", c.mix, c.withSecond);
		rig.runBlock(128);
		const double* out = rig.sink->lastBuffers[0];
		if (c.handedFrom >= 0)
		{
			EXPECT_EQ(out, rig.sources[static_cast<std::size_t>(c.handedFrom)]->handed[0]) << c.mix;
			continue;
		}
		const double w = CModMixModule::weightFor(c.mix);
		EXPECT_EQ(rig.module().w, w);
		const std::vector<double>& samples = rig.sink->channels[0];
		for (int i = 0; i < 128; ++i)
			ASSERT_EQ(samples[i], (wet(0, i) - dry(0, i)) * w + dry(0, i)) << c.mix << " at " << i;
	}
}

// A change of the mix between blocks takes effect at the next block (the definition's smooth
// update is off here); the weight is recomputed only when its flag is set.
TEST(CModMixModule, ChangedMixTakesEffect)
{
	CMixRig rig("test/mix/change.xml", 0.0, true);
	rig.runBlock(64);
	EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]);
	rig.mixValues->defaultElements[0] = 1.0;
	rig.changeKey(CModMixModule::kKeyMix);
	rig.runBlock(64);
	EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[1]->handed[0]);
	EXPECT_TRUE(rig.module().passSecond);
}

} // namespace
} // namespace ZEM_UNITY_ID
