/*
 * Tests the parameters that a plug-in exposes to its host as values from 0 to 1. Each test loads a
 * fresh plug-in tree, creates ext parameters on top of internal ones and writes from either side:
 * setNormalizedValue() acts as the host, setValues() as the plug-in. A recording bridge collects
 * what would be reported to the host. The tests cover clamping and conversion, which host
 * parameters hear of a change, list order, and writes from the audio thread, which are deferred
 * and replayed later.
 */
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioThread.h"
#include "support/AllocationHook.h"
#include "support/ParamCollectorFixture.h"
#include "support/ParamRegistryFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem_test;

namespace {

// Takes the place of the host and keeps each reported edit in call order, with the host index that
// was given to setHostBridge().
class CRecordingHostBridge : public CAudioExtParamHostBridge
{
public:
	void performHostEdit(std::int32_t index, double normalized) override { edits.emplace_back(index, normalized); }
	std::vector<std::pair<std::int32_t, double>> edits;
};

// Owns one plug-in tree per test. make() creates a host-side parameter in it, and setGain()
// changes the internal gain the way the plug-in itself would.
class CAudioExtParamTest : public CParamRegistryFixture
{
protected:
	void SetUp() override
	{
		CParamRegistryFixture::SetUp();
		instance = std::make_unique<CRegistryInstance>("");
		ASSERT_EQ(instance->error, "");
		plugin = instance->root->findObject(CString("plugin"));
		ASSERT_NE(plugin, nullptr);
	}
	void TearDown() override { instance.reset(); }

	// An ext parameter below "plugin"; null with the first error line in error.
	CAudioExtParam* make(const char* extName, const char* paramName, int group, std::string* error = nullptr)
	{
		CAttrMap attrs;
		// Attributes are passed as text, as in an XML document, so the numbers are turned into
		// strings here.
		for (const auto& [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
				 {"param-collector", "plugin.param-collector"}, {"ext-name", extName}, {"param-name", paramName},
				 {"group", std::to_string(group)}, {"element-index", "0"}})
			attrs.findOrInsertCStr(key)->value.setFromString(CString(value.c_str()));
		CObject* child = nullptr;
		// takeFirstLine() turns the returned error into text, which is empty on success. The
		// counter gives each child its own name: ext1, ext2 and so on.
		const std::string text = takeFirstLine(plugin->createChild(child, CString("audio:ext-param"),
			CString("ext") + CString::fromInt(++made).c_str(), false, nullptr, &attrs));
		if (error != nullptr)
			*error = text;
		return text.empty() ? dynamic_cast<CAudioExtParam*>(child) : nullptr;
	}
	void setGain(std::int32_t group, double value) const
	{
		CAudioParam* gain = instance->param("gain");
		// The lock is held from reading the block format to setting the values, so both see the
		// same state of the parameter.
		CAudioParamLock lock(gain, nullptr);
		CAudioParamValueBlock block;
		gain->currentValues.setBlockFormat(block);
		block.group = group;
		block.elementCount = 1;
		// Points at the function's own argument, which lives just long enough for the setValues()
		// call.
		block.values = &value;
		// The empty context names no host parameter as the origin, so every one attached to the
		// written group gets a report.
		gain->setValues(block, &lock, CAudioParamApplyContext{});
	}

	std::unique_ptr<CRegistryInstance> instance;
	// The parent under which make() creates its children. It belongs to the tree in instance and
	// is not released here; one test points it at a list instead.
	CObject* plugin = nullptr;
	int made = 0;
};

} // namespace

TEST_F(CAudioExtParamTest, HostTitlesHaveOneToSevenCharacters)
{
	struct CCase
	{
		const char* name;
		const char* error;
	};
	// Seven characters pass and eight fail. An empty name is refused too, with the same "too long"
	// text.
	for (const CCase& c : {CCase{"1Attack", ""}, CCase{"B", ""},
			 CCase{"1Attack1", "Externalized parameter name '1Attack1' is too long"},
			 CCase{"", "Externalized parameter name '' is too long"}})
	{
		std::string error;
		make(c.name, "plugin.modMain.gain", 0, &error);
		EXPECT_EQ(error, c.error) << c.name;
	}
}

TEST_F(CAudioExtParamTest, ValuesAreClampedAndAppliedThroughTheConverter)
{
	CAudioExtParam* ext = make("Gain", "plugin.modMain.gain", 0);
	ASSERT_NE(ext, nullptr);
	EXPECT_NEAR(ext->getNormalizedValue(), 0.1, 1e-9); // the default 10 on 0..100
	// Clamped to 1 before conversion, so the internal value becomes the maximum of 100 and not
	// 170; -0.2 below ends at 0 in the same way.
	ext->setNormalizedValue(1.7);
	EXPECT_EQ(ext->getNormalizedValue(), 1.0);
	EXPECT_EQ(instance->value("gain"), 100.0);
	ext->setNormalizedValue(-0.2);
	EXPECT_EQ(ext->getNormalizedValue(), 0.0);
	EXPECT_EQ(instance->value("gain"), 0.0);
	EXPECT_NEAR(ext->getDefaultNormalizedValue(), 0.1, 1e-12);
	// On the range 0 to 100 the text 25 becomes 0.25; the other way round, 0.5 is shown as 50 with
	// two decimals.
	EXPECT_NEAR(ext->parseValueText(CString("25")), 0.25, 1e-12);
	// Text that is no number gives the default.
	EXPECT_NEAR(ext->parseValueText(CString("abc")), ext->getDefaultNormalizedValue(), 1e-12);
	EXPECT_EQ(text(ext->getValueTextOf(0.5)), "50.00");

	CAudioParam* threshold = instance->collector->getParam(CString("plugin.thresh"));
	auto* definition = tree.create<CAudioParamDef>("audio:param", {{"element-size", "1"},
		{"converter", "shared::audio.paramcvt.real"}, {"min-values", "-54"}, {"max-values", "0"}, {"def-values", "-15"}});
	ASSERT_NE(definition, nullptr);
	// Gives the threshold its range of -54 to 0 before the host parameter is made on top of it.
	threshold->setInfo(&definition->getInfo(), nullptr, CAudioParamApplyContext{nullptr, nullptr, true});
	CAudioExtParam* thresh = make("1Thresh", "plugin.thresh", 0);
	ASSERT_NE(thresh, nullptr);
	// The default -15 lies 39 above the minimum in a range of 54, and 39 / 54 is 0.7222222.
	EXPECT_NEAR(thresh->getDefaultNormalizedValue(), 0.7222222, 1e-7);
}

TEST_F(CAudioExtParamTest, ChangesReachTheHostForTheirGroupButNotTheirOwn)
{
	CAudioExtParam* group0 = make("1Gain", "plugin.modMain.gain", 0);
	CAudioExtParam* group2 = make("3Gain", "plugin.modMain.gain", 2);
	ASSERT_NE(group0, nullptr);
	ASSERT_NE(group2, nullptr);
	CRecordingHostBridge bridge;
	// The host index is unrelated to the group, so the checks can tell whether the bridge gets the
	// number set here.
	group0->setHostBridge(&bridge, 4);
	group2->setHostBridge(&bridge, 20);
	// Just the host parameter of group 2 may report, with 50 on 0 to 100 as 0.5.
	setGain(2, 50);
	ASSERT_EQ(bridge.edits.size(), 1u);
	EXPECT_EQ(bridge.edits[0].first, 20);
	EXPECT_NEAR(bridge.edits[0].second, 0.5, 1e-12);
	bridge.edits.clear();
	// A write to all groups concerns both host parameters, hence two edits.
	setGain(ALL_GROUPS, 30);
	EXPECT_EQ(bridge.edits.size(), 2u);
	bridge.edits.clear();
	// The host's own automation is not reported back to it.
	group0->setNormalizedValue(0.75);
	// Empty for both: the writer is skipped as the origin, and the other one belongs to group 2,
	// which did not change.
	EXPECT_TRUE(bridge.edits.empty());
	EXPECT_EQ(instance->value("gain", 0), 75.0);
}

// A single-group parameter keeps one value for every channel group, so its host parameters of
// the groups (vintage's "1Vintag" to "4Vintag") are one setting: a write through any of them sets
// it, all of them read it back, and the host hears of the new value on every other one of them.
TEST_F(CAudioExtParamTest, HostParametersOfASingleGroupParameterAreOneSetting)
{
	CAudioParam* vintage = instance->collector->getParam(CString("plugin.vintage"));
	auto* definition = tree.create<CAudioParamDef>("audio:param", {{"element-size", "1"}, {"is-single-group", "true"},
		{"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
	ASSERT_NE(definition, nullptr);
	vintage->setInfo(&definition->getInfo(), nullptr, CAudioParamApplyContext{nullptr, nullptr, true});
	// The host index of each group's parameter, in group order.
	const std::int32_t hostIndex[] = {2, 10, 18, 26};
	CRecordingHostBridge bridge;
	std::vector<CAudioExtParam*> params;
	for (int g = 0; g < 4; ++g)
	{
		params.push_back(make((std::to_string(g + 1) + "Vintag").c_str(), "plugin.vintage", g));
		ASSERT_NE(params.back(), nullptr);
		params.back()->setHostBridge(&bridge, hostIndex[g]);
	}
	// Reads under the parameter's lock. The -1 for missing values matches neither 0 nor 1, so an
	// empty parameter fails the check.
	const auto groupZero = [&] {
		CAudioParamLock lock(vintage, nullptr);
		const double* value = vintage->currentValues.getGroupValues(0);
		return value != nullptr ? *value : -1.0;
	};
	const auto editedIndices = [&] {
		std::vector<std::int32_t> indices;
		for (const auto& [index, value] : bridge.edits)
			indices.push_back(index);
		// Sorted because the order in which the host parameters are told is not part of the check.
		std::sort(indices.begin(), indices.end());
		return indices;
	};
	for (int writer = 0; writer < 4; ++writer)
	{
		SCOPED_TRACE(writer);
		// Writers alternate between 1 and 0, starting from the default 0, so each write is a real
		// change and a value left over from the previous writer cannot pass.
		const double value = writer % 2 == 0 ? 1.0 : 0.0;
		bridge.edits.clear();
		params[static_cast<std::size_t>(writer)]->setNormalizedValue(value);
		EXPECT_EQ(groupZero(), value);
		EXPECT_LE(vintage->currentValues.groupCount, 1) << "no row of another group";
		for (CAudioExtParam* param : params)
			EXPECT_EQ(param->getNormalizedValue(), value) << text(param->getExtName());
		// The writer must not hear its own change: for writer 1 the expected indices are 2, 18 and
		// 26.
		std::vector<std::int32_t> others;
		for (int g = 0; g < 4; ++g)
			if (g != writer)
				others.push_back(hostIndex[g]);
		EXPECT_EQ(editedIndices(), others);
		for (const auto& [index, edited] : bridge.edits)
			EXPECT_EQ(edited, value) << index;
	}
	// A change made inside the plug-in (the editor writes group 0) reaches every one of them.
	bridge.edits.clear();
	{
		CAudioParamLock lock(vintage, nullptr);
		// The last writer above left 0, so 1 is a change again. With no host parameter as its
		// origin, all four have to report.
		double on = 1.0;
		CAudioParamValueBlock block;
		vintage->currentValues.setBlockFormat(block);
		block.group = 0;
		block.elementCount = 1;
		block.values = &on;
		vintage->setValues(block, &lock, CAudioParamApplyContext{});
	}
	EXPECT_EQ(editedIndices(), (std::vector<std::int32_t>{2, 10, 18, 26}));
	for (CAudioExtParam* param : params)
		EXPECT_EQ(param->getNormalizedValue(), 1.0) << text(param->getExtName());
}

TEST_F(CAudioExtParamTest, TheListKeepsHostOrder)
{
	CAttrMap none;
	CAudioExtParamList* list = nullptr;
	ASSERT_EQ(plugin->createChild(list, CString("audio:ext-param-list"), CString("ext-param-list"), false, nullptr, &none), nullptr);
	ASSERT_NE(list, nullptr);
	// From here on make() creates its parameters inside the list.
	plugin = list;
	CAudioExtParam* first = make("Bypass", "plugin.modMain.gain", 0);
	// A plain object between the two parameters must not be counted or shift their positions.
	CObject* other = nullptr;
	ASSERT_EQ(list->createChild(other, CString("core:object"), CString("note"), false), nullptr);
	CAudioExtParam* second = make("Ratio", "plugin.modMain.ratio", 0);
	ASSERT_EQ(list->count(), 2);
	EXPECT_EQ(list->at(0), first);
	EXPECT_EQ(list->at(1), second);
	// Releasing a parameter takes it out of the list, and the next one moves up to index 0.
	first->release();
	ASSERT_EQ(list->count(), 1);
	EXPECT_EQ(list->at(0), second);
}

// 32 automation events per block for 1000 blocks on the audio thread: no heap call, no wait.
ZEM_THREAD_TEST_F(CAudioExtParamTest, AutomationOnTheAudioThreadNeitherAllocatesNorWaits)
{
	std::vector<CAudioExtParam*> params;
	for (int g = 0; g < 4; ++g)
		params.push_back(make((std::to_string(g + 1) + "Gain").c_str(), "plugin.modMain.gain", g));
	for (CAudioExtParam* param : params)
		ASSERT_NE(param, nullptr);
	auto* env = dynamic_cast<CAudioEnv*>(instance->root->findObject(CString("plugin.env")));
	ASSERT_NE(env, nullptr);
	// Set before the thread starts, so its writes arrive while the environment counts as
	// processing.
	env->isProcessing = true;
	auto handOver = [this] { instance->handOver(); };
	zem_test::CAllocationCounts counts;
	std::thread audio([&] {
		CAudioThread::mark(true);
		// A warm-up of 16 events per parameter, followed by a hand-over, so that memory needed on
		// first use is not counted.
		for (int i = 0; i < 64; ++i)
			params[static_cast<std::size_t>(i % 4)]->setNormalizedValue(0.5);
		handOver();
		zem_test::CAllocationScope scope;
		for (int block = 0; block < 1000; ++block)
		{
			// Each parameter gets 8 events per block. The value never passes 0.9931, so nothing is
			// clamped; block 37, event 5 gives 0.3705.
			for (int event = 0; event < 32; ++event)
				params[static_cast<std::size_t>(event % 4)]->setNormalizedValue((block % 100) * 0.01 + event * 0.0001);
			handOver();
		}
		// Taken inside the thread, before its end can add calls of its own.
		counts = scope.counts();
		CAudioThread::mark(false);
	});
	// counts is written by the audio thread and may be read only after the join.
	audio.join();
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	// Applies the values still deferred from the audio thread before the result is read.
	instance->collector->replayDeferredValues();
	// The last event, 31, goes to group 3 in block 999: 99 × 0.01 + 31 × 0.0001 is 0.9931, which
	// is 99.31 on the range 0 to 100.
	EXPECT_NEAR(instance->value("gain", 3), 99.31, 1e-9);
}

} // namespace
} // namespace ZEM_UNITY_ID
