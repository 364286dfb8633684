/*
 * Checks how an audio parameter keeps, resets, saves and reports its values. An edit lands in
 * currentValues at once; processValues follow when the collector's pending list is taken and
 * applied, and listeners and bindings are told about writes that concern them. A parameter needs a
 * description, set directly or looked up through name remaps, before a write takes effect. Values
 * sit in groups of elements, and filled gaps, groups not held and resets draw on the description's
 * default list.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CAttrMap.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Values = std::vector<double>;
using zem_test::realBlock;

namespace {

class CAudioParamTest : public zem_test::CParamCollectorFixture
{
};

} // namespace

TEST_F(CAudioParamTest, WritesFillGapsInOneChange)
{
	CAudioParam* p = realParam("plugin.p", "0.5,0.25");
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{0.5, 0.25}));
	zem_test::CParamListener listener(collector, p);
	const Values nine = {9};
	// Group 0 holds two elements and the write starts at element 5, so elements 2, 3 and 4 are
	// filled first. They lie past the two-entry default list and take its first entry, 0.5. The
	// listener therefore gets one block: offset 2, count 4, three fillers plus the 9.
	p->setValues(realBlock(0, 5, nine), nullptr, {});
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{0.5, 0.25, 0.5, 0.5, 0.5, 9}));
	ASSERT_EQ(listener.blocks.size(), 1u);
	EXPECT_EQ(listener.blocks[0].offset, 2);
	EXPECT_EQ(listener.blocks[0].count, 4);

	// The processing copy follows once the audio thread applies the pending list.
	CAudioParamChangeList* pending = collector->takePendingChanges();
	ASSERT_NE(pending, nullptr);
	EXPECT_EQ(pending->count(), 1);
	// The taken list belongs to the caller, which applies it and then frees it. Until the apply,
	// processValues lag behind the edit.
	collector->applyPendingChanges(pending);
	freeParamChangeList(pending);
	EXPECT_EQ(groupOf(p->processValues, 0), groupOf(p->currentValues, 0));

	// The single-value form replaces the whole group: six elements become one.
	p->setValue(0, nullptr, nullptr, 7);
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{7}));
	EXPECT_EQ(listener.blocks.size(), 2u);

	CAudioParam* unclaimed = collector->getParam(CString("plugin.unclaimed"));
	// Without a description the write is ignored and no group is made.
	unclaimed->setValue(0, nullptr, nullptr, 1);
	EXPECT_EQ(unclaimed->currentValues.groupCount, 0);
}

TEST_F(CAudioParamTest, StringsAndDescriptions)
{
	CAudioParam* names = collector->getParam(CString("plugin.names"));
	const CAudioParamInfo* info = define({{"element-size", "1"}, {"data-type", "string"},
		{"converter", "shared::audio.paramcvt.text"}, {"def-values", "L,R"}});
	names->setInfo(info, nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "R");
	EXPECT_EQ(zem_test::text(names->getString(3, 0)), "L"); // a group not held reads the defaults
	names->setString(0, 1, CString("Side"), nullptr, nullptr, {});
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "Side");
	names->setValue(0, nullptr, nullptr, 5); // not a real parameter: nothing
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "Side");
	// The same description again changes nothing; another one resets.
	names->setInfo(info, nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "Side");

	CAudioParam* pair = collector->getParam(CString("plugin.pair"));
	// Each element has two components, so the default "0 0" is one element and groupOf lists it as
	// {0, 0}. registry stays null here even though the description names a param-registry.
	pair->setInfo(define({{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"},
					  {"converter2", "shared::audio.paramcvt.real"}, {"min-values", "0 0"}, {"max-values", "1 1"},
					  {"def-values", "0 0"}, {"param-registry", "plugin.reg"}}),
		nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(pair->registry, nullptr);
	pair->setValue(0, nullptr, nullptr, 1); // one double cannot make a two-component element
	EXPECT_EQ(groupOf(pair->currentValues, 0), (Values{0, 0}));
}

TEST_F(CAudioParamTest, ResetsAndLoads)
{
	CAudioParam* p = realParam("plugin.p", "1,2,3");
	const Values g1 = {5};
	p->setValues(realBlock(1, 0, g1), nullptr, {});
	p->setValues(realBlock(2, 0, g1), nullptr, {});
	EXPECT_EQ(p->currentValues.groupCount, 3);
	// With -1 for group and element the reset covers them all: group 0 gets the default list back,
	// while groups 1 and 2 are emptied rather than filled.
	p->resetToDefaults(-1, -1, nullptr, {}, false);
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{1, 2, 3}));
	EXPECT_TRUE(groupOf(p->currentValues, 1).empty());
	EXPECT_TRUE(groupOf(p->currentValues, 2).empty());

	{
		zem_test::CLogCapture log;
		// The definition gives three elements, and asking for element 2 alone logs a single line;
		// group 0 still reads {1, 2, 3} afterwards.
		p->resetToDefinition(ALL_GROUPS, 2, true, nullptr, {});
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0], "Unexpected Element 2 (expected 3), param 'plugin.p'. // plugin.p");
	}
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{1, 2, 3}));

	// Saved values come back; an empty storage part resets to the definition.
	const Values changed = {7, 8};
	// The last argument of realBlock ends the group behind the block, so three elements shrink to
	// {7, 8} instead of becoming {7, 8, 3}.
	p->setValues(realBlock(0, 0, changed, true), nullptr, {});
	CBuffer<std::uint8_t> blob;
	p->saveValues(blob, nullptr, -1);
	// Resetting between save and load makes sure that the {7, 8} checked below comes from the
	// blob.
	p->resetToDefinition(-1, -1, true, nullptr, {});
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{1, 2, 3}));
	ASSERT_EQ(zem_test::takeFirstLine(p->loadValues(blob, nullptr, false, {}, -1, -1, true)), "");
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{7, 8}));

	CAudioParamStorage empty;
	empty.reset(1, kParamDataReal, false, false);
	CBuffer<std::uint8_t> emptyBlob;
	{
		// Builds a blob by hand in the order loadValues reads it: a string, then the storage. The
		// string is "x" and not the parameter's name, and the load accepts it all the same.
		CWriteSeqBuffer out;
		ASSERT_EQ(out.writeString(CString("x")), nullptr);
		ASSERT_EQ(empty.save(out, -1), nullptr);
		out.takeData(emptyBlob);
	}
	ASSERT_EQ(zem_test::takeFirstLine(p->loadValues(emptyBlob, nullptr, false, {}, 0, -1, true)), "");
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{1, 2, 3}));

	// A damaged blob changes nothing.
	p->setValues(realBlock(0, 0, changed, true), nullptr, {});
	// Three bytes off the end make the load fail; group 0 must still hold the {7, 8} written just
	// before.
	blob.resize(blob.size() - 3);
	EXPECT_NE(zem_test::takeFirstLine(p->loadValues(blob, nullptr, false, {}, -1, -1, true)), "");
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{7, 8}));
}

// The elements between the group's end and the reset one take their defaults in the same
// change: listeners see one write, not one per element.
TEST_F(CAudioParamTest, ResettingAnElementPastTheEndFillsTheGapInOneChange)
{
	CAudioParam* p = realParam("plugin.p", "1,2,3");
	const Values seven = {7};
	p->setValues(realBlock(0, 0, seven, true), nullptr, {});
	zem_test::CParamListener listener(collector, p);
	// Elements 1 and 2 take the default entries at their own places, 2 and 3. Elements 3 to 5 are
	// past the list and take its first entry, 1. Element 0 keeps its 7, so the block starts at
	// offset 1 and counts 5.
	p->resetToDefaults(0, 5, nullptr, {}, false);
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{7, 2, 3, 1, 1, 1}));
	ASSERT_EQ(listener.blocks.size(), 1u);
	EXPECT_EQ(listener.blocks[0].offset, 1);
	EXPECT_EQ(listener.blocks[0].count, 5);
}

TEST_F(CAudioParamTest, BindingsStartWithTheGroupsTheyCover)
{
	CAudioParam* p = realParam("plugin.p", "1");
	const Values one = {1};
	p->setValues(realBlock(1, 0, one), nullptr, {nullptr, nullptr, true});
	struct Case
	{
		std::int32_t group;
		std::uint32_t mask;
	};
	// Groups 0 and 1 are held, which gives the start masks: -1 covers both, bits 0 and 1, so 3;
	// group 5 is not held, so 0; group 1 alone is bit 1, so 2.
	for (const Case& c : {Case{-1, 3u}, Case{5, 0u}, Case{1, 2u}})
	{
		std::uint8_t changed = 0;
		// Starts at 77 so that a mask left alone by addBinding would show; it must be overwritten
		// even when the result is 0.
		std::uint32_t mask = 77;
		const CAudioParamStorage* values = nullptr;
		CAudioParamBinding* binding = p->addBinding(&values, &changed, &mask, c.group, -1);
		EXPECT_EQ(mask, c.mask) << c.group;
		EXPECT_EQ(values, &p->processValues);
		p->removeBinding(binding);
	}
	p->setValues(realBlock(40, 0, one), nullptr, {nullptr, nullptr, true});
	std::uint8_t changed = 0;
	std::uint32_t mask = 0;
	CAudioParamBinding* binding = p->addBinding(nullptr, &changed, &mask, 40, -1);
	// The mask has 32 bits, so group 40 lands on bit 40 - 32 = 8.
	EXPECT_EQ(mask, 1u << 8);
	mask = 0;
	p->setValues(realBlock(40, 0, one), nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(changed, 1);
	EXPECT_EQ(mask, 1u << 8);
	// Cleared by hand so the next check can tell that a write to group 3 does not reach a binding
	// on group 40.
	changed = 0;
	p->setValues(realBlock(3, 0, one), nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(changed, 0);
	// A write to all groups sets all 32 bits, though the binding itself covers one group.
	p->setValues(realBlock(ALL_GROUPS, 0, one), nullptr, {nullptr, nullptr, true});
	EXPECT_EQ(mask, ~0u);
	p->removeBinding(binding);
}

TEST_F(CAudioParamTest, FindsItsDefinitionThroughNameRemaps)
{
	CObject* audio = tree.root->findObject(CString("audio"));
	ASSERT_NE(audio, nullptr);
	CAttrMap attrs;
	for (const auto& [key, value] : {std::pair<const char*, const char*>{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"},
			 {"min-values", "0"}, {"max-values", "10"}, {"def-values", "4"}})
		attrs.findOrInsertCStr(key)->value.setFromString(CString(value));
	CObject* group = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(audio->createChild(group, CString("core:object"), CString("testMain"), false)), "");
	CObject* def = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(group->createChild(def, CString("audio:param"), CString("gain"), false, nullptr, &attrs)), "");

	CAudioParamDefRemaps remaps;
	// from and to pair up by index: the leading name plugin is swapped for audio, so
	// plugin.testMain.gain finds the definition created above under audio, testMain, gain.
	remaps.from.add("plugin");
	remaps.to.add("audio");
	CAudioParam* p = collector->getParam(CString("plugin.testMain.gain"));
	EXPECT_TRUE(p->ensureInfo(remaps, nullptr, {nullptr, nullptr, true}));
	ASSERT_NE(p->getInfo(), nullptr);
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{4}));
	// Two ways to miss: plugin.testMain.other maps to a place without a definition, and host.gain
	// starts with a name the remaps do not list.
	EXPECT_FALSE(collector->getParam(CString("plugin.testMain.other"))->ensureInfo(remaps, nullptr, {}));
	EXPECT_FALSE(collector->getParam(CString("host.gain"))->ensureInfo(remaps, nullptr, {}));
}

} // namespace
} // namespace ZEM_UNITY_ID
