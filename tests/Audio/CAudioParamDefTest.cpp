/*
 * Checks how the attributes of an audio:param element become a parameter description, and how that
 * description survives saving, loading and damage. Each test makes a converter tree first, because
 * definitions look up their converters in it by name. State names can also come from stored preset
 * lists, which needs the application data scopes set up before the definition is created. Refused
 * definitions are compared by the first error they report.
 */
#include "Audio/CAudioParamDef.h"

#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Core/CAppData.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/ParamTestSupport.h"
#include "support/ByteMutation.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;

namespace {

using CAttrs = std::initializer_list<std::pair<const char*, const char*>>;

std::vector<std::string> listOf(const CStringList& list)
{
	std::vector<std::string> texts;
	for (const CString* item : list)
		texts.push_back(text(*item));
	return texts;
}

} // namespace

TEST(CAudioParamDef, ReadsTheDescription)
{
	zem_test::CConverterTree tree;
	// The default text nests three ways: semicolons part groups, commas part elements and blanks
	// part the two components. "0 1k,-6 100;6 50" thus gives group 0 two elements, (0 dB, 1000)
	// and (-6 dB, 100), and group 1 a single one.
	auto* def = tree.create<CAudioParamDef>("audio:param",
		{{"element-size", "2"}, {"converter", "shared::audio.paramcvt.gain"}, {"converter2", "shared::audio.paramcvt.freq"},
			{"min-values", "-60 20"}, {"max-values", "12 20000"}, {"def-values", "0 1k,-6 100;6 50"},
			{"is-storable", "true"}, {"visual-name", "EQ"}, {"state-names", "Off;;Peaking; Lo-shelf | Lo-shlf |x;Highshelf"},
			{"switch-values", "20,1e3"}, {"switch-names", "Off"}});
	ASSERT_NE(def, nullptr);
	const CAudioParamInfo& info = def->getInfo();
	EXPECT_EQ(info.elementSize, 2);
	EXPECT_TRUE(info.isStorable);
	EXPECT_TRUE(info.isGlobal);
	EXPECT_FALSE(info.isPersistent);
	EXPECT_EQ(text(info.name), text(def->getFullName()));
	EXPECT_EQ(text(info.visualName), "EQ");
	ASSERT_EQ(info.converters.count(), 2);
	EXPECT_NE(dynamic_cast<CAudioParamConverterGain*>(info.converters[0]), nullptr);
	// Limits are held after conversion, so -60 dB is the factor 10^(-60/20) = 0.001, while the
	// frequency limit of the second component stays 20000.
	EXPECT_NEAR(info.minValues[0], 0.001, 1e-12);
	EXPECT_EQ(info.maxValues[1], 20000.0);
	// The empty entry between the two semicolons is skipped, blanks around names are trimmed, and
	// a third part after a second bar is ignored.
	EXPECT_EQ(listOf(info.stateNames), (std::vector<std::string>{"Off", "Peaking", "Lo-shelf", "Highshelf"}));
	// A short name is the part after the bar. Without one it is the first seven characters of the
	// long name, so "Highshelf" gives "Highshe" and "Peaking" fits whole.
	EXPECT_EQ(listOf(info.stateShortNames), (std::vector<std::string>{"Off", "Peaking", "Lo-shlf", "Highshe"}));
	EXPECT_EQ(info.switchValues.count(), 2);
	// There are two switch values but one name, so the name list is filled up with an empty text
	// to keep both lists parallel.
	EXPECT_EQ(listOf(info.switchNames), (std::vector<std::string>{"Off", ""}));
	ASSERT_EQ(info.defValues.groupCount, 2);
	EXPECT_EQ(zem_test::groupOf(info.defValues, 0)[1], 1000.0);
	EXPECT_NEAR(zem_test::groupOf(info.defValues, 0)[2], 0.501187, 1e-6);
	EXPECT_EQ(info.defValues.getDefaultElementCount(), 2);

	CString name;
	// The value is matched with some tolerance, so 20.09 finds the switch at 20. The value 1000 is
	// a switch too, but its name is empty and counts as not found. Names are matched with case.
	EXPECT_TRUE(info.findSwitchName(20.09, name));
	EXPECT_FALSE(info.findSwitchName(1000, name));
	double value = 0;
	EXPECT_TRUE(info.findSwitchValue(CString("Off"), value));
	EXPECT_FALSE(info.findSwitchValue(CString("off"), value));

	// A text parameter needs no maximum: without max-values it gets 8388608, which is 2^23. Being
	// persistent wins over being storable when both are asked for, and the switch list "1,x" comes
	// out empty, its valid 1 included.
	auto* strings = tree.create<CAudioParamDef>("audio:param",
		{{"element-size", "1"}, {"data-type", "string"}, {"converter", "shared::audio.paramcvt.text"},
			{"min-values", "5"}, {"def-values", "L,R"}, {"is-persistent", "true"}, {"is-storable", "true"},
			{"switch-values", "1,x"}});
	ASSERT_NE(strings, nullptr);
	EXPECT_EQ(strings->getInfo().maxValues[0], 8388608.0);
	EXPECT_FALSE(strings->getInfo().isStorable);
	EXPECT_TRUE(strings->getInfo().switchValues.isEmpty());
	EXPECT_EQ(zem_test::textsOf(strings->getInfo().defValues, 0), (std::vector<std::string>{"L", "R"}));
}

TEST(CAudioParamDef, RefusesBadDefinitions)
{
	zem_test::CConverterTree tree;
	const char* gain = "shared::audio.paramcvt.gain";
	struct Case
	{
		CAttrs attrs;
		// An empty text means that the definition is accepted.
		const char* error;
	};
	// A missing attribute appears in the message as empty text, hence the two blanks in the first
	// case. With element size 2 the second converter is required as well. Equal limits are refused
	// because they leave no range, and "x" reads as a non-positive limit, which a logarithmic
	// converter cannot use.
	const Case cases[] = {
		{{{"converter", gain}}, "Invalid element size  specified."},
		{{{"element-size", "abc"}}, "Invalid element size abc specified."},
		{{{"element-size", "2"}, {"data-type", "string"}}, "Invalid element size 2 for non-float data specified."},
		{{{"element-size", "2"}, {"converter", gain}}, "Audio parameter converter '' not found."},
		{{{"element-size", "1"}, {"converter", "shared::audio.paramcvt.nothing"}},
			"Audio parameter converter 'shared::audio.paramcvt.nothing' not found."},
		{{{"element-size", "1"}, {"converter", gain}, {"min-values", "0"}, {"max-values", "0"}},
			"Zero default min-max values difference detected in element 0."},
		{{{"element-size", "1"}, {"converter", gain}, {"min-values", "-6"}}, "Not enough maximum values defined 0 (should be 1)."},
		{{{"element-size", "1"}, {"converter", "shared::audio.paramcvt.freq"}, {"min-values", "x"}, {"max-values", "100"}},
			"Non-positive default min-max value of a logarithmic converter detected in element 0."},
		{{{"element-size", "1"}, {"converter", gain}, {"min-values", "-6"}, {"max-values", "6"}},
			"Default values parsing error."},
		{{{"element-size", "1"}, {"data-type", "RAW"}, {"converter", gain}, {"min-values", "-6"}, {"max-values", "6"}, {"def-values", "0"}},
			""},
		{{{"element-size", "1"}, {"converter", "shared::audio.paramcvt.text"}, {"data-type", "raw"}, {"state-names", "@nothing-here"}},
			"No state names data available in '@nothing-here'."},
	};
	for (const Case& c : cases)
	{
		std::string error;
		tree.create<CAudioParamDef>("audio:param", c.attrs, &error);
		EXPECT_EQ(error, c.error);
	}
}

TEST(CAudioParamDef, ReadsStateNamesFromPresetLists)
{
	zem_test::TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	// All three scopes are pointed at the temporary folder before anything is written, so the
	// test's lists stay out of the real preferences. The block below ends the tree and bank before
	// the scopes are destroyed.
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	{
		zem_test::CConverterTree tree;
		CAudioPresetBank bank;
		// The names cover an id with long and short name, surrounding blanks, no id at all, and an
		// id followed by two empty names.
		for (const char* name : {"user:Warm;Wrm", "user:  Bright  ", "noid", "user:;"})
			bank.presets.addNew()->name = name;
		CWriteSeqBuffer list;
		// A stored list starts with a four-byte number of banks, followed by the bank records.
		const std::int32_t banks = 1;
		ASSERT_EQ(list.write(&banks, 4), nullptr);
		ASSERT_EQ(bank.save(list), nullptr);
		CBuffer<std::uint8_t> bytes;
		list.takeData(bytes);
		CAppData::getLocalScope()->writeData(CString("triode-presets"), bytes, nullptr, typeCode("alst"));
		CAppData::getGlobalScope()->writeData(CString("shared-presets"), bytes, nullptr, typeCode("alst"));

		// A plain "@" name is read from the local scope and "@/" from the global one. Each list
		// was written to just one of them, so a lookup in the wrong scope finds nothing.
		for (const char* names : {"@triode-presets", "@/shared-presets"})
		{
			auto* def = tree.create<CAudioParamDef>("audio:param",
				{{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"},
					{"max-values", "3"}, {"def-values", "0"}, {"state-names", names}});
			ASSERT_NE(def, nullptr);
			// Here the empty name is kept, unlike in a list written out in the attribute, so a
			// state's number still equals its preset's position.
			EXPECT_EQ(listOf(def->getInfo().stateNames), (std::vector<std::string>{"Warm", "Bright", "noid", ""}));
			EXPECT_EQ(listOf(def->getInfo().stateShortNames), (std::vector<std::string>{"Wrm", "Bright", "noid", ""}));
		}
	}
	CAppData::destroyScopes();
}

TEST(CAudioParamInfo, SavesAndLoadsTheDescription)
{
	zem_test::CConverterTree tree;
	auto* def = tree.create<CAudioParamDef>("audio:param",
		{{"element-size", "2"}, {"converter", "shared::audio.paramcvt.gain"}, {"converter2", "shared::audio.paramcvt.freq"},
			{"min-values", "-60 20"}, {"max-values", "12 20000"}, {"def-values", "0 1k,-6 100;6 50"},
			{"is-global", "true"}, {"param-registry", "plugin.reg"}, {"state-names", "A|a;B"},
			{"switch-values", "20"}, {"switch-names", "Off"}, {"is-single-group", "true"}});
	ASSERT_NE(def, nullptr);
	const std::vector<std::uint8_t> bytes = zem_test::bytesOf([&](COutputStream& out) { return def->getInfo().save(out); });
	CAudioParamInfo* loaded = nullptr;
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	ASSERT_EQ(zem_test::takeFirstLine(loadAudioParamInfo(loaded, reader)), "");
	ASSERT_NE(loaded, nullptr);
	// Comparing the saved bytes covers whatever save writes, including fields that are not checked
	// one by one.
	EXPECT_EQ(zem_test::bytesOf([&](COutputStream& out) { return loaded->save(out); }), bytes);
	EXPECT_EQ(loaded->converters.count(), 2);
	EXPECT_TRUE(loaded->isSingleGroup);
	EXPECT_EQ(text(loaded->paramRegistry), "plugin.reg");
	EXPECT_EQ(listOf(loaded->stateShortNames), (std::vector<std::string>{"a", "B"}));
	EXPECT_EQ(loaded->defValues.getDefaultElementCount(), 2);

	std::vector<std::uint8_t> version2 = bytes;
	// The record starts with its version, so changing the first byte is enough to have it refused.
	// The loader also sets the caller's pointer to null, although it held a description before.
	version2[0] = 2;
	CMemoryReader badReader(version2.data(), static_cast<std::int32_t>(version2.size()));
	EXPECT_EQ(zem_test::takeFirstLine(loadAudioParamInfo(loaded, badReader)), "Unsupported data set version 2.");
	EXPECT_EQ(loaded, nullptr);

	// Damaged descriptions fail cleanly.
	std::mt19937 random(99);
	// The fixed seed makes a failing round repeatable. Rounds take one, two or three changes in
	// turn, and the loop stops early if the bytes run out, since the position is taken modulo the
	// size.
	for (int round = 0; round < 1500; ++round)
	{
		std::vector<std::uint8_t> damaged = bytes;
		for (int m = 0; m < 1 + round % 3 && !damaged.empty(); ++m)
			zem_test::mutateAt(damaged, random() % damaged.size(), random);
		CAudioParamInfo* info = nullptr;
		CMemoryReader damagedReader(damaged.data(), static_cast<std::int32_t>(damaged.size()));
		CErrorChain* error = loadAudioParamInfo(info, damagedReader);
		// Exactly one of the two comes back: an error without a description, or a description
		// without an error. Both are then released, one of them being null.
		EXPECT_EQ(error == nullptr, info != nullptr);
		CErrorChain::release(error);
		zemDelete(info);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
