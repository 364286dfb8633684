#include "UI/CDynListPresets.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CButton.h"
#include "support/EditorTree.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PresetListRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Names = std::vector<std::string>;

constexpr const char* kMainKey = "test-presets";
constexpr const char* kUserKey = "test-presets-user";

class CDynListPresets : public zem_test::CPresetListRig
{
protected:
	// A list made as the editor makes one, under the main window.
	zem::CDynListPresets* makeList(bool showBanks, const char* userKey = "", bool checkRouting = false)
	{
		CAttrMap attrs;
		auto set = [&](const char* name, const char* value) { attrs.findOrInsertCStr(name)->value.setFromString(CString(value)); };
		set("interface-client", "ui.interface-client");
		set("param-registry", "plugin.param-registry");
		set("store-name", showBanks ? "shared-banks" : kMainKey);
		set("store-name-user", userKey);
		set("is-show-banks", showBanks ? "true" : "false");
		set("is-check-routing-compatibility", checkRouting ? "true" : "false");
		set("is-mid-side", "false");
		set("is-sidechain", "true");
		zem::CDynListPresets* list = nullptr;
		CObject* mainWindow = root->findObject(CString("ui.main-window"));
		const CString name = CString("test-list-") + CString::fromInt(++made);
		EXPECT_EQ("", zem_test::takeText(mainWindow->createChild(list, CString("ui:dynlist-presets"), name, false, &attrs)));
		return list;
	}
	static std::string activate(zem::CDynListPresets* list, int listId, int index)
	{
		CAttrMap params;
		if (listId >= -1)
			params.findOrInsertCStr("list-id")->value.setInt(listId);
		params.findOrInsertCStr("index")->value.setInt(index);
		return zem_test::takeText(list->runEvent(CString("activate-preset"), params));
	}

	int made = 0;
};

// Banks shown: the two registry banks come first, filled once the registry answered; the user
// banks follow, each opening its presets; a list beyond them says so and cannot be chosen.
TEST_F(CDynListPresets, BanksShownListTheRegistryBanksThenTheStoredOnes)
{
	writeStore(CAppData::getLocalScope(), "shared-banks",
		bankListBytes({{"One", {{1, "zz99:a"}}}, {"Two", {{2, "zz99:b"}}}, {"Three", {{3, "zz99:Third 1"}, {4, "zz99:Third 2"}}}}));
	zem::CDynListPresets* list = makeList(true);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(items(*list, 0), (Names{"Session Bank", "Factory ROM", "One", "Two", "Three"}));
	EXPECT_TRUE(items(*list, 1).empty()) << "no answer from the registry yet";
	EXPECT_TRUE(items(*list, 2).empty());
	EXPECT_EQ(list->getChildList(-1, 0), 0);
	EXPECT_EQ(list->getChildList(0, 4), 5);
	EXPECT_EQ(items(*list, 5), (Names{"Third 1", "Third 2"}));
	EXPECT_EQ(items(*list, 6), (Names{"!Invalid list identifier 6"}));
	EXPECT_EQ(list->getChildList(5, 0), -1);

	answer();
	const Names factory = items(*list, 2);
	ASSERT_EQ(factory.size(), 14u);
	EXPECT_EQ(factory[0], "Default");
	EXPECT_FALSE(items(*list, 1).empty());
	EXPECT_GE(list->getSelectedItem(1), 0) << "the current program is marked";
	EXPECT_EQ(list->getSelectedItem(2), -1);
}

// Choosing in each kind of list: the session bank by program, the factory bank by index, a
// user bank by its preset; anything out of range does nothing.
TEST_F(CDynListPresets, ActivationFollowsTheListChosenIn)
{
	writeStore(CAppData::getLocalScope(), "shared-banks", bankListBytes({{"Mine", {{5, "zz99:Mine"}, {6, "zz99:Other"}}}}));
	zem::CDynListPresets* list = makeList(true);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ("", activate(list, 2, 3)) << "not listening yet: nothing";
	answer();
	const std::string before = presetName();
	struct Case
	{
		int listId;
		int index;
		std::string expected; // empty: unchanged (a user preset names the instance after itself)
	} cases[] = {
		{2, 3, factoryName(3)}, {3, 1, "Other"}, {3, 2, ""}, {3, -1, ""}, {4, 0, ""}, {-2, 0, ""}, {2, 7, factoryName(7)},
	};
	std::string current = before;
	for (const Case& c : cases)
	{
		ASSERT_EQ("", activate(list, c.listId, c.index));
		answer();
		if (!c.expected.empty())
			current = c.expected;
		EXPECT_EQ(presetName(), current) << c.listId << " " << c.index;
	}
}

// Banks not shown: the first main bank, a rule, the first user bank; the popup's index counts the
// rule, which activates nothing.
TEST_F(CDynListPresets, BanksNotShownListMainAndUserPresetsAroundARule)
{
	writeStore(CAppData::getLocalScope(), kMainKey,
		bankListBytes({{"Main", {{1, "zz99:M0"}, {2, "zz99:M1"}, {3, "zz99:M2"}, {4, "zz99:M3"}}}}));
	writeStore(CAppData::getLocalScope(), kUserKey, bankListBytes({{"User", {{5, "zz99:U0"}, {6, "zz99:U1"}}}}));
	zem::CDynListPresets* list = makeList(false, kUserKey);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(items(*list, 0), (Names{"M0", "M1", "M2", "M3", zem::CDynListPresets::kSeparator, "U0", "U1"}));
	EXPECT_TRUE(items(*list, 1).empty());
	EXPECT_EQ(list->getChildList(0, 1), -1);
	answer();
	struct Case
	{
		int index;
		std::string expected; // empty: unchanged
	} cases[] = {{5, "U0"}, {4, ""}, {7, ""}, {0, "M0"}, {6, "U1"}, {-1, ""}};
	std::string current = presetName();
	for (const Case& c : cases)
	{
		ASSERT_EQ("", activate(list, -2, c.index));
		answer();
		if (!c.expected.empty())
			current = c.expected;
		EXPECT_EQ(presetName(), current) << c.index;
	}
}

TEST_F(CDynListPresets, AnEmptyFirstUserBankShowsNoRule)
{
	writeStore(CAppData::getLocalScope(), kMainKey, bankListBytes({{"Main", {{1, "zz99:M0"}}}}));
	writeStore(CAppData::getLocalScope(), kUserKey, bankListBytes({{"User", {}}, {"Second", {{2, "ZMIO:U"}}}}));
	zem::CDynListPresets* list = makeList(false, kUserKey);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(items(*list, 0), (Names{"M0"}));
}

// With the routing checked, a preset made for mid-side processing is marked where the instance
// has none, also after the rule.
TEST_F(CDynListPresets, RoutingMisfitsAreMarkedNotAvailable)
{
	CPresetBankStore user;
	CAudioPresetBank* bank = user.banks.addNew();
	for (const char* name : {"ZMIO:Plain", "ZMIO:Mid-side"})
		bank->presets.addNew()->name = CString(name);
	setRoutingValue(*bank->presets[1], "ms-pairs", {1.0, 0.0});
	CWriteSeqBuffer out;
	ASSERT_EQ("", zem_test::takeText(user.serialise(out)));
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	writeStore(CAppData::getLocalScope(), kMainKey, bankListBytes({{"Main", {{1, "zz99:M0"}}}}));
	writeStore(CAppData::getLocalScope(), kUserKey, bytes);
	zem::CDynListPresets* list = makeList(false, kUserKey, true);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(items(*list, 0), (Names{"M0", zem::CDynListPresets::kSeparator, "Plain", "!(n/a) Mid-side"}));
}

// A write of a key by anyone makes the list read it again (after the posted event); a damaged
// or emptied item keeps the names listed before.
TEST_F(CDynListPresets, StoreWritesAreFollowedAndBadOnesKeepTheNames)
{
	writeStore(CAppData::getLocalScope(), kMainKey, bankListBytes({{"Main", {{1, "ZMIO:First"}}}}));
	zem::CDynListPresets* list = makeList(false, kUserKey);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(items(*list, 0), (Names{"First"}));
	writeStore(CAppData::getLocalScope(), kMainKey, bankListBytes({{"Main", {{1, "ZMIO:Second"}}}}));
	EXPECT_EQ(items(*list, 0), (Names{"First"})) << "the reload waits for the posted event";
	deliver();
	EXPECT_EQ(items(*list, 0), (Names{"Second"}));

	CBuffer<std::uint8_t> damaged = bankListBytes({{"Main", {{1, "ZMIO:Third"}, {2, "ZMIO:Fourth"}}}});
	damaged.resize(damaged.size() - 3);
	writeStore(CAppData::getLocalScope(), kMainKey, damaged);
	deliver();
	EXPECT_EQ(items(*list, 0), (Names{"Second"}));
	writeStore(CAppData::getLocalScope(), kMainKey, CBuffer<std::uint8_t>());
	deliver();
	EXPECT_EQ(items(*list, 0), (Names{"Second"}));
	writeStore(CAppData::getLocalScope(), kUserKey, bankListBytes({{"User", {{2, "ZMIO:Mine"}}}}));
	deliver();
	EXPECT_EQ(items(*list, 0), (Names{"Second", zem::CDynListPresets::kSeparator, "Mine"}));
}

// Seeded mutations of a stored bank list: the list reads each whole or keeps what it listed.
TEST_F(CDynListPresets, MutatedStoresReadWholeOrKeepTheNames)
{
	const CBuffer<std::uint8_t> good = bankListBytes({{"Main", {{1, "ZMIO:A"}, {2, "ZMIO:B"}}}, {"Second", {{3, "ZMIO:C"}}}});
	writeStore(CAppData::getLocalScope(), kMainKey, good);
	zem::CDynListPresets* list = makeList(false);
	ASSERT_NE(list, nullptr);
	expectMutationsReadWholeOrKeepTheNames(good, kMainKey, 20261299, [&] { return items(*list, 0); });
}

// The product: the preset place's drop-down lists the factory presets under "Factory ROM";
// choosing "Drum Slam" in its popup sets the instance and the button shows the name.
TEST_F(CDynListPresets, MainDropDownActivatesTheChosenFactoryPreset)
{
	auto* button = dynamic_cast<CButton*>(zem_test::findViewEndingWith(root, "buttons.preset.list"));
	ASSERT_NE(button, nullptr);
	auto* list = dynamic_cast<zem::CDynListPresets*>(button->findObject(CString(".presets")));
	ASSERT_NE(list, nullptr);
	answer();
	EXPECT_EQ(items(*list, 0), (Names{"Session Bank", "Factory ROM"}));
	const Names factory = items(*list, 2);
	ASSERT_EQ(factory.size(), 14u);
	int drumSlam = -1;
	for (int i = 0; i < 14; ++i)
		if (factory[static_cast<std::size_t>(i)] == "Drum Slam")
			drumSlam = i;
	ASSERT_GE(drumSlam, 0);

	// The press opens the popup list over the drop-down's list.
	CAttrMap press;
	ASSERT_EQ("", zem_test::takeText(button->runCommand(CString("mouse-press"), press)));
	deliver();
	CTextView* popup = popupListOf(*list);
	ASSERT_NE(popup, nullptr) << "the popup list";
	ASSERT_EQ(popup->wrapper->getParagraphCount(), 2);

	// Its result, as the factory sub-list delivers it, reaches the list through the button.
	CAttrMap result;
	result.findOrInsertCStr("list-id")->value.setInt(2);
	result.findOrInsertCStr("index")->value.setInt(drumSlam);
	result.findOrInsertCStr("text")->value.setFromString(CString("Drum Slam"));
	ASSERT_EQ("", zem_test::takeText(button->runEvent(CString("popup-result"), result)));
	answer();
	deliver();
	EXPECT_DOUBLE_EQ(instance.value("modKespCompressor.threshold"), -30.0);
	EXPECT_DOUBLE_EQ(instance.value("modKespCompressor.ratio"), 1.0 / 8.0) << "8:1";
	EXPECT_NEAR(instance.value("modKespCompressor.release"), 0.060, 1e-12) << "60 ms";
	EXPECT_EQ(presetName(), "Drum Slam");
	answer();
	auto* label = dynamic_cast<CTextView*>(button->findObject(CString(".label")));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(zem_test::text(label->wrapper->getParagraph(0).text), "Drum Slam");
}

} // namespace
} // namespace ZEM_UNITY_ID
