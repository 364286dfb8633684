// The export-slot list: the slot numbers of its parameter's range, free or named by the hub,
// with colour marks, in export and import mode; the activity it follows and the parameter it
// insists on.
#include "UI/CDynListAudioExportSlots.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ErrorText.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBuffer;
using zem::CClassDescriptor;
using zem::CDynListAudio;
using zem::CErrorChain;
using zem::CMemoryReader;
using zem::CObject;
using zem::CString;
using zem::CStringList;
using zem::CUIParam;
using zem::CVizExchange;
using zem::CWriteSeqBuffer;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::Texts;
using Names = std::vector<std::pair<std::int32_t, std::string>>;

// No tag in the editor: the tests make one, with the list's handler.
void registerExportSlotsTag()
{
	zem_test::registerTag("test:dynlist-export-slots", &zem_test::createObject<zem::CDynListAudioExportSlots>,
		[](CClassDescriptor& descriptor) {
			CObject::registerHandlers(descriptor);
			descriptor.bindEvent("update-slot-names", [](CObject* object) -> CErrorChain* {
				return static_cast<zem::CDynListAudioExportSlots*>(object)->onUpdateSlotNames();
			});
		});
}

CParamSpec slotParam(double min, double max)
{
	CParamSpec spec{"Export slot"};
	spec.isSingleGroup = true;
	spec.minValues = {min};
	spec.maxValues = {max};
	return spec;
}

const Names kExample{{1, "Bus A`opt1=2"}, {3, "Drums"}};

// The list "lists.slots" over the parameter "export-slot" (range given), the hub
// "ui.viz-exchange" with the names given, the swatch "ui.swatch" (colour 2 "Custom3") and a
// counter of the list's "dynamic-list-updated".
struct CSlotsTree : zem_test::CUIParamTree
{
	CSlotsTree(const std::string& listAttrs, double min, double max, const Names& names, bool withParam = true)
		: CUIParamTree("ExportSlots" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("slot-bridge", "export-slot") +
				  "<ui:viz-exchange name='viz-exchange' interface-client='ui.interface-client'/>"
				  "<ui:color-swatch name='swatch'><core:object is-color='true' index='2' color='Custom3'/>"
				  "<core:object is-color='true' index='0' color='Custom1'/></ui:color-swatch>",
			  "<core:object name='lists'><test:dynlist-export-slots name='slots' color-swatch='ui.swatch' " + listAttrs +
				  ">" + std::string(withParam ? "<ui:ui-param name='ui-param-export-slot' bridge='ui.slot-bridge'/>" : "") +
				  "</test:dynlist-export-slots></core:object><test:event-counter name='updates'/>",
			  [=](CRecordingConnector& connector) { connector.describe("export-slot", slotParam(min, max)); })
	{
		list = get<zem::CDynListAudioExportSlots>("lists.slots");
		hub = get<CVizExchange>("ui.viz-exchange");
		if (CObject* counter = find("updates"); counter != nullptr && list != nullptr)
			counter->listenObject(list->getFullName(), CString("dynamic-list-updated"), CString("count"));
		if (hub != nullptr)
			nameError = setNames(names);
	}
	std::string setNames(const Names& names) const
	{
		CWriteSeqBuffer out;
		const auto count = static_cast<std::int32_t>(names.size());
		CErrorChain::release(out.write(&count, 4));
		for (const auto& [index, label] : names)
		{
			CErrorChain::release(out.write(&index, 4));
			CErrorChain::release(out.writeString(CString(label.c_str())));
		}
		CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		CMemoryReader reader(bytes.data(), bytes.size());
		return zem_test::takeText(hub->onExportSlotNames(reader));
	}
	Texts items(std::uint8_t textMode = 0) const
	{
		CStringList fetched;
		list->clearItemStates(0);
		list->textMode = textMode;
		list->getItems(0, fetched);
		list->textMode = 0;
		return zem_test::textsOf(fetched);
	}
	std::vector<std::int32_t> values() const
	{
		std::vector<std::int32_t> found;
		for (std::int32_t i = 0; list->getItemValue(0, i) != -1; ++i)
			found.push_back(list->getItemValue(0, i));
		return found;
	}
	std::vector<bool> unavailable() const
	{
		std::vector<bool> found;
		for (std::int32_t i = 0; list->getItemValue(0, i) != -1; ++i)
			found.push_back(list->isItemUnavailable(0, i));
		return found;
	}
	int updates() const { return find("updates")->getAttrInt("count"); }

	zem::CDynListAudioExportSlots* list = nullptr;
	CVizExchange* hub = nullptr;
	std::string nameError;
	static inline int made = 0;
};

class CDynListAudioExportSlots : public ::testing::Test
{
protected:
	void SetUp() override { registerExportSlotsTag(); }
};

TEST_F(CDynListAudioExportSlots, ItemsOfExportAndImportMode)
{
	struct Case
	{
		const char* attrs;
		std::uint8_t textMode;
		Texts items;
		std::vector<std::int32_t> values;
		std::vector<bool> unavailable;
	};
	const std::string busA = "Bus A [IMG=is.button#Color:Custom3]";
	const Case cases[] = {
		{"", 0, {"---", "1", busA, "3", "Drums"}, {0, 1, 2, 3, 4}, {false, false, true, false, true}},
		// Text mode shows numbers only, none of them marked.
		{"", 1, {"---", "1", "2", "3", "4"}, {0, 1, 2, 3, 4}, {false, false, false, false, false}},
		{"is-import='true'", 0, {"---", busA, "Drums"}, {0, 2, 4}, {false, false, false}},
		// Import mode ignores the text mode: the names are what is chosen between.
		{"is-import='true'", 1, {"---", busA, "Drums"}, {0, 2, 4}, {false, false, false}},
	};
	for (const Case& c : cases)
	{
		CSlotsTree tree(c.attrs, 0, 4, kExample);
		ASSERT_EQ(tree.error, "");
		ASSERT_NE(tree.list, nullptr);
		ASSERT_EQ(tree.nameError, "");
		EXPECT_TRUE(tree.list->isAllActive());
		EXPECT_EQ(tree.items(c.textMode), c.items) << c.attrs << " " << int(c.textMode);
		EXPECT_EQ(tree.values(), c.values) << c.attrs;
		EXPECT_EQ(tree.unavailable(), c.unavailable) << c.attrs;
	}
}

TEST_F(CDynListAudioExportSlots, SlotNamesSplitIntoTitleAndOptions)
{
	struct Case
	{
		std::string name;
		std::string title;
		std::int32_t opt1;
		std::int32_t opt2;
	};
	const Case cases[] = {
		{"Bus A`opt1=2", "Bus A", 2, -1},
		{"Bus A`opt1=x", "Bus A", -1, -1},
		{"`opt1=3", "`opt1=3", -1, -1},
		{"Keys`opt2=5`opt1=1", "Keys", 1, 5},
		{"Keys`opt1=1`opt1=4`other", "Keys", 4, -1},
		{"Plain", "Plain", -1, -1},
	};
	CSlotsTree tree("", 0, 2, {});
	ASSERT_NE(tree.hub, nullptr);
	for (const Case& c : cases)
	{
		ASSERT_EQ(tree.setNames({{0, c.name}}), "");
		CString title;
		std::int32_t opt1 = 7;
		std::int32_t opt2 = 7;
		zem::CDynListAudioExportSlots::getSlotInfo(tree.hub, 0, title, &opt1, &opt2);
		EXPECT_EQ(zem_test::text(title), c.title) << c.name;
		EXPECT_EQ(opt1, c.opt1) << c.name;
		EXPECT_EQ(opt2, c.opt2) << c.name;
	}
	CString title("left");
	zem::CDynListAudioExportSlots::getSlotInfo(tree.hub, 5, title);
	EXPECT_EQ(zem_test::text(title), "");
	zem::CDynListAudioExportSlots::getSlotInfo(nullptr, 0, title);
	EXPECT_EQ(zem_test::text(title), "");

	// In the list: no number, no mark; a name that does not split is used whole.
	ASSERT_EQ(tree.setNames({{0, "Bus A`opt1=x"}, {1, "`opt1=3"}}), "");
	EXPECT_EQ(tree.items(), (Texts{"---", "Bus A", "`opt1=3"}));
}

TEST_F(CDynListAudioExportSlots, RangeDecidesTheNumbersOffered)
{
	struct Case
	{
		double min;
		double max;
		const char* attrs;
		Names names;
		Texts items;
	};
	const Case cases[] = {
		{1, 2, "", kExample, {"1", "Bus A [IMG=is.button#Color:Custom3]"}},
		{0.4, 1.6, "", {}, {"---", "1", "2"}},
		{0, 4, "is-import='true'", {}, {"---"}},
		{1, 4, "is-import='true'", {}, {}},
		// A colour index the swatch does not name leaves the mark empty.
		{0, 1, "", {{0, "Pad`opt1=9"}}, {"---", "Pad [IMG=is.button#Color:]"}},
	};
	for (const Case& c : cases)
	{
		CSlotsTree tree(c.attrs, c.min, c.max, c.names);
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.items(), c.items) << c.min << ".." << c.max << " " << c.attrs;
	}
}

TEST_F(CDynListAudioExportSlots, ActivityAndNamesAnnounceUpdates)
{
	CSlotsTree tree("", 0, 4, kExample);
	ASSERT_EQ(tree.error, "");
	CUIParam* param = tree.param("lists.slots.ui-param-export-slot");
	ASSERT_NE(param, nullptr);
	// The parameter finds its lost description at its next check: the list empties, once.
	int before = tree.updates();
	ASSERT_EQ(tree.connector->sendNoDescription("export-slot"), "");
	EXPECT_FALSE(param->checkActivity());
	EXPECT_EQ(tree.updates(), before + 1);
	EXPECT_FALSE(tree.list->isAllActive());
	EXPECT_EQ(tree.items(), Texts{});
	// Described again: active, with the items back (its values announce updates of their own).
	before = tree.updates();
	ASSERT_EQ(tree.connector->sendDescription("export-slot"), "");
	EXPECT_TRUE(param->checkActivity());
	EXPECT_GT(tree.updates(), before);
	EXPECT_TRUE(tree.list->isAllActive());
	EXPECT_EQ(tree.items().size(), 5u);
	// New names from the hub: one update.
	before = tree.updates();
	ASSERT_EQ(tree.setNames({{0, "Vocals"}}), "");
	EXPECT_EQ(tree.updates(), before + 1);
	EXPECT_EQ(tree.items(), (Texts{"---", "Vocals", "2", "3", "4"}));
}

TEST_F(CDynListAudioExportSlots, MissingParameterFailsAndOthersAttachToNoSlot)
{
	CSlotsTree missing("", 0, 4, {}, false);
	EXPECT_NE(missing.error.find("Required UI parameter 'ui-param-export-slot' is not attached."), std::string::npos)
		<< missing.error;


	// A UI parameter of another name attaches to no slot and leaves the list inactive.
	registerExportSlotsTag();
	zem_test::CUIParamTree other("ExportSlotsOther.xml", zem_test::bridgeXml("slot-bridge", "export-slot"),
		"<test:dynlist-export-slots name='slots' color-swatch='ui.swatch' is-import='false'>"
		"<ui:ui-param name='ui-param-export-slot' bridge='ui.slot-bridge'/>"
		"<ui:ui-param name='ui-param-other' bridge='ui.slot-bridge'/></test:dynlist-export-slots>",
		[](CRecordingConnector& connector) { connector.describe("export-slot", slotParam(0, 2)); });
	auto* list = other.get<zem::CDynListAudioExportSlots>("slots");
	ASSERT_NE(list, nullptr);
	EXPECT_TRUE(list->isAllActive());
	const CDynListAudio::CParamSlot* slot = list->getParamSlots().findValue(0);
	ASSERT_NE(slot, nullptr);
	EXPECT_EQ(zem_test::shortNameOf(slot->uiParam), "ui-param-export-slot");
	EXPECT_EQ(list->getParamSlots().count(), 1);
	// Neither hub nor swatch in this tree: no names, so every slot is free.
	CStringList fetched;
	list->getItems(0, fetched);
	EXPECT_EQ(zem_test::textsOf(fetched), (Texts{"---", "1", "2"}));
}

} // namespace
} // namespace ZEM_UNITY_ID
