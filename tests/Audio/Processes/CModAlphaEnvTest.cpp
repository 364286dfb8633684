#include "Audio/Processes/CModAlphaComp.h"
#include "Audio/Processes/CModAlphaEnv.h"
#include "Audio/Processes/CModRMS.h"
#include "support/AllocationHook.h"
#include "support/ModuleChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CModuleChain;

namespace {

// The compressor's key path: detector, static curve and envelope, one module per channel.
class CKeyChain : public CModuleChain
{
public:
	explicit CKeyChain(const std::string& resource)
		: CModuleChain(resource,
			  "<audio:modRMS name='rms' is-smooth-update='true' xfade-length='0.015'/>"
			  "<audio:modAlphaComp name='comp'/><audio:modAlphaEnv name='env'/>",
			  {"rms", "comp", "env"})
	{
		bind(0, CModRMSModule::kKeyFreq, 8000.0, true);
		bind(0, CModRMSModule::kKeyType, 1.0, true);
		bind(1, CModAlphaCompModule::kKeyThreshold, -12.0);
		bind(1, CModAlphaCompModule::kKeyRatio, 0.5);
		bind(1, CModAlphaCompModule::kKeyKnee, 6.0);
		bind(2, CModAlphaEnvModule::kKeyAttack, 0.02);
		bind(2, CModAlphaEnvModule::kKeyRelease, 0.15);
		bind(2, CModAlphaEnvModule::kKeyInverse, 1.0);
	}
};

// A stereo square of ±0.5 on the left and ±0.25 on the right.
double square(int channel, std::int64_t frame)
{
	const double amplitude = channel == 0 ? 0.5 : 0.25;
	return (frame / 24) % 2 == 0 ? amplitude : -amplitude;
}

} // namespace

TEST(CModAlphaEnv, TagsBuildTheirFamilies)
{
	CKeyChain chain("test/keychain/families.xml");
	ASSERT_EQ(chain.terminals.size(), 3u);
	EXPECT_NE(dynamic_cast<CModRMS*>(chain.terminals[0]), nullptr);
	EXPECT_NE(dynamic_cast<CModAlphaComp*>(chain.terminals[1]), nullptr);
	EXPECT_NE(dynamic_cast<CModAlphaEnv*>(chain.terminals[2]), nullptr);
	chain.connect(48000.0, {{0, 0, 0}, {1, 0, 0}}, square);
	chain.runBlock(64);
	for (CAudioProcessTerminalBase* terminal : chain.terminals)
		EXPECT_EQ(terminal->slotCount(), 2);
	EXPECT_NE(dynamic_cast<CModAlphaEnvModule*>(chain.terminals[2]->slot(0)->current), nullptr);
}

// A square has a constant mean square, so the chain settles on the static curve's gain for the
// square's level: -6.02 dB and -12.04 dB against a -12 dB threshold at 2:1 with a 6 dB knee.
TEST(CModAlphaEnv, KeyChainSettlesOnTheStaticCurve)
{
	CKeyChain chain("test/keychain/settle.xml");
	chain.connect(48000.0, {{0, 0, 0}, {1, 0, 0}}, square);
	for (int i = 0; i < 200; ++i)
		chain.runBlock(512);
	const std::vector<double>& left = chain.sink->channels[0];
	const std::vector<double>& right = chain.sink->channels[1];
	CModAlphaCompModule curve;
	curve.b = -3.0;
	curve.s = -0.5;
	curve.g = -12.708203932499364;
	curve.g2 = curve.g * curve.g;
	curve.e = 2.6832815729997472;
	const double leftGain = std::pow(10.0, curve.curve(20.0 * std::log10(0.5) + 12.0) / 20.0);
	const double rightGain = std::pow(10.0, curve.curve(20.0 * std::log10(0.25) + 12.0) / 20.0);
	EXPECT_NEAR(left.back(), leftGain, 1e-9);
	EXPECT_NEAR(right.back(), rightGain, 1e-9);
	EXPECT_LT(leftGain, rightGain);
	EXPECT_LT(rightGain, 1.0);
}

// The smooth detector cross-fades over 15 ms: 720 samples at 48 kHz.
TEST(CModAlphaEnv, SmoothDetectorChangeFadesOverItsLength)
{
	CKeyChain chain("test/keychain/fade.xml");
	chain.connect(48000.0, {{0, 0, 0}}, square);
	chain.runBlock(512);
	EXPECT_EQ(chain.terminals[0]->fadeLength, 720);
	chain.change(0, CModRMSModule::kKeyFreq, 100.0);
	chain.runBlock(512);
	const CAudioProcessTerminalBase::CModuleSlot& slot = *chain.terminals[0]->slot(0);
	EXPECT_TRUE(slot.isFading);
	EXPECT_NE(slot.old, nullptr);
	EXPECT_EQ(slot.fadeSamples, 720 - 512);
	chain.runBlock(512);
	EXPECT_EQ(slot.fadeSamples, 0);
	// The old module retires at a block's update once the fade's time has run.
	for (int i = 0; i < 4 && slot.isFading; ++i)
		chain.runBlock(512);
	EXPECT_FALSE(slot.isFading);
	EXPECT_EQ(static_cast<const CModRMSModule*>(chain.terminals[0]->slot(0)->current)->freq, 100.0);
}

// After warm-up, 1000 blocks of 512 with a change every 10 blocks (threshold, attack, mode,
// punch and the smooth detector corner in turn) make no system-heap call and wait on no mutex.
TEST(CModAlphaEnv, KeyChainMakesNoHeapCallWhileProcessing)
{
	CKeyChain chain("test/keychain/realtime.xml");
	chain.bind(2, CModAlphaEnvModule::kKeyAttackMode, 1.0);
	chain.bind(2, CModAlphaEnvModule::kKeyPunch, 1.0);
	chain.connect(48000.0, {{0, 0, 0}, {1, 0, 0}},
		[](int c, std::int64_t frame) { return 0.5 * std::sin(0.01 * double(frame) + c); });
	chain.sink->isRecording = false;
	auto changeFor = [&chain](int step) {
		switch (step % 5)
		{
		case 0:
			chain.change(1, CModAlphaCompModule::kKeyThreshold, -10.0 - step % 7);
			break;
		case 1:
			chain.change(2, CModAlphaEnvModule::kKeyAttack, 0.001 * (1 + step % 9));
			break;
		case 2:
			chain.change(2, CModAlphaEnvModule::kKeyAttackMode, step % 3);
			break;
		case 3:
			chain.change(2, CModAlphaEnvModule::kKeyPunch, 0.1 * (step % 10));
			break;
		default:
			chain.change(0, CModRMSModule::kKeyFreq, 1000.0 + 100.0 * (step % 13));
			break;
		}
	};
	for (int block = 0; block < 200; ++block)
	{
		if (block % 10 == 0)
			changeFor(block / 10);
		chain.runBlock(512);
	}
	zem_test::CAllocationScope scope;
	for (int block = 0; block < 1000; ++block)
	{
		if (block % 10 == 0)
			changeFor(block / 10);
		chain.runBlock(512);
	}
	const zem_test::CAllocationCounts counts = scope.counts();
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
