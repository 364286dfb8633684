#include "UI/CPresetManager.h"

#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/CPresetBankStore.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "support/ByteMutation.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/LogCapture.h"
#include "support/ParamControllerTree.h"
#include "support/PngWriter.h"
#include "support/ViewPaintHarness.h"
#include "support/PresetBankStoreFuzzCheck.h"
#include "support/PresetManagerWindow.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::Names;
using zem_test::bankListBytes;
using zem_test::kStore;

class CPresetManagerWindow : public zem_test::CPresetManagerFixture
{
};

TEST_F(CPresetManagerWindow, FreshStoreListsTheFixedBanksWhichTheRegistryFills)
{
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM"}));
	EXPECT_TRUE(presets(window).empty()) << "no answer from the registry yet";
	select(window->getBankList(), 1);
	EXPECT_TRUE(presets(window).empty());

	answer();
	const Names factory = presets(window);
	ASSERT_EQ(factory.size(), 14u);
	EXPECT_EQ(factory[0], "Default");
	EXPECT_EQ(factory[1], "Perky Rap");
	EXPECT_EQ(window->getPresetList()->wrapper->getActiveParagraph(), -1) << "no arrow in the factory bank";
	select(window->getBankList(), 0);
	EXPECT_FALSE(presets(window).empty());
	EXPECT_GE(window->getCurrentProgram(), 0);
	EXPECT_EQ(window->getPresetList()->wrapper->getActiveParagraph(), window->getCurrentProgram());
	EXPECT_FALSE(window->getRegistryId().isEmpty());
}

// The "..." button at the right end of the main window's preset place opens the window.
TEST_F(CPresetManagerWindow, PresetPlaceButtonOpensTheWindow)
{
	auto* button = dynamic_cast<CView*>(zem_test::findViewEndingWith(root, "buttons.preset.manager"));
	ASSERT_NE(button, nullptr);
	CAttrMap release;
	ASSERT_EQ("", zem_test::takeText(button->runCommand(CString("mouse-release"), release)));
	deliver();
	CPresetManager* opened = nullptr;
	std::function<void(CObject*)> search = [&](CObject* object) {
		for (int i = 0; i < object->getChildCount() && opened == nullptr; ++i)
		{
			opened = dynamic_cast<CPresetManager*>(object->getChild(i));
			if (opened == nullptr)
				search(object->getChild(i));
		}
	};
	search(root);
	ASSERT_NE(opened, nullptr) << zem_test::text(opened == nullptr ? CString() : opened->getFullName());
	EXPECT_EQ(zem_test::text(opened->getAttrString("title")), "Preset Manager");
	EXPECT_EQ(zem_test::text(opened->getAttrString("filename-prefix")), "KespCompressor_");
	EXPECT_EQ(banks(opened), (Names{"Session Bank", "Factory ROM"}));
	EXPECT_NE(opened->getRegistryListenerId(), -1);
}

// A bank added by one window is written to the store; both windows on the key list it only
// after the store's notice brought them to reload, and the adding one then opens the new
// bank's name editor.
TEST_F(CPresetManagerWindow, AddedBanksComeBackThroughTheStoreToEveryWindow)
{
	CPresetManager* first = openManager();
	CPresetManager* second = openManager();
	ASSERT_TRUE(first != nullptr && second != nullptr);
	struct Case
	{
		int selected;
		const char* insert;
		Names expected;
		int newParagraph;
	};
	const Case cases[] = {
		{1, "true", {"Session Bank", "Factory ROM", "Bank"}, 2},
		{1, nullptr, {"Session Bank", "Factory ROM", "Bank", "Bank"}, 3},
		{3, "true", {"Session Bank", "Factory ROM", "Bank", "Bank", "Bank"}, 3},
		{0, "false", {"Session Bank", "Factory ROM", "Bank", "Bank", "Bank", "Bank"}, 5},
	};
	for (const Case& entry : cases)
	{
		select(first->getBankList(), entry.selected);
		ASSERT_EQ("", run(first, "bank-add", entry.insert ? "is-insert" : nullptr, entry.insert));
		EXPECT_FALSE(first->getBankList()->isEditBoxPending) << "the editor waits for the store";
		EXPECT_EQ(banks(first).size(), entry.expected.size() - 1) << "the lists wait for the store";
		deliver();
		EXPECT_EQ(banks(first), entry.expected) << entry.newParagraph;
		EXPECT_EQ(banks(second), entry.expected) << entry.newParagraph;
		EXPECT_EQ(first->getBankList()->wrapper->selectedParagraph, entry.newParagraph);
		EXPECT_TRUE(first->getBankList()->isEditBoxPending) << entry.newParagraph;
		EXPECT_FALSE(second->getBankList()->isEditBoxPending);
		first->getBankList()->isEditBoxPending = false;
	}
	CPresetBankStore stored;
	const CBuffer<std::uint8_t> bytes = storedItem(kStore);
	ASSERT_EQ(stored.loadFrom(bytes.data(), bytes.size()), nullptr);
	EXPECT_EQ(stored.banks.count(), 4);
}

// The bank "+" button as the description wires it: a left click appends, a right click inserts
// above the selected bank.
TEST_F(CPresetManagerWindow, PlusButtonAppendsAndItsRightReleaseInserts)
{
	writeStore(bankListBytes({{"First", {}}, {"Second", {}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	auto* plus = dynamic_cast<CView*>(window->findObject(CString(".c.banks.buttons.add")));
	ASSERT_NE(plus, nullptr);
	select(window->getBankList(), 3);
	CAttrMap release;
	ASSERT_EQ("", zem_test::takeText(plus->runEvent(CString("mouse-press"), release)));
	ASSERT_EQ("", zem_test::takeText(plus->runEvent(CString("mouse-release"), release)));
	deliver();
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "First", "Second", "Bank"}));
	select(window->getBankList(), 3);
	ASSERT_EQ("", zem_test::takeText(plus->runEvent(CString("mouse-press-r"), release)));
	ASSERT_EQ("", zem_test::takeText(plus->runEvent(CString("mouse-release-r"), release)));
	deliver();
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "First", "Bank", "Second", "Bank"}));
	EXPECT_EQ(window->getBankList()->wrapper->selectedParagraph, 3);
}

TEST_F(CPresetManagerWindow, BankNamesAndOrder)
{
	writeStore(bankListBytes({{"Mixed", {"ZMTR:b", "ZMTR:A", "ZMTR:c", "ZMTR:B2"}}, {"Other", {}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	CTextView* bankList = window->getBankList();
	for (int fixed : {0, 1})
	{
		select(bankList, fixed);
		ASSERT_EQ("", run(window, "bank-can-rename"));
		EXPECT_FALSE(bankList->isEditBoxPending) << "fixed bank names stay";
	}
	select(bankList, 2);
	ASSERT_EQ("", run(window, "bank-can-rename"));
	EXPECT_TRUE(bankList->isEditBoxPending);
	ASSERT_EQ("", rename(bankList, 2, "Drums"));
	deliver();
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "Drums", "Other"}));

	ASSERT_EQ("", run(window, "bank-sort"));
	deliver();
	EXPECT_EQ(storedPresetNames(window, 0), (Names{"ZMTR:A", "ZMTR:b", "ZMTR:B2", "ZMTR:c"})) << "case is ignored";

	select(bankList, 3);
	ASSERT_EQ("", run(window, "bank-delete"));
	deliver();
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "Drums"}));
	EXPECT_EQ(bankList->wrapper->selectedParagraph, 2) << "the selection is clamped";
	select(bankList, 1);
	ASSERT_EQ("", run(window, "bank-delete"));
	deliver();
	EXPECT_EQ(banks(window).size(), 3u) << "a fixed bank is not deleted";
}

// The current state captured into a user bank: the stored name carries the registry's id, an
// empty captured name becomes "Preset", "Update" keeps the name part, and only new presets
// open the name editor.
TEST_F(CPresetManagerWindow, CapturedPresetsAreStoredUnderTheRegistryId)
{
	writeStore(bankListBytes({{"Mine", {}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	const std::string id = zem_test::text(window->getRegistryId());
	ASSERT_FALSE(id.empty());
	select(window->getBankList(), 2);
	ASSERT_TRUE(window->getPresetList()->isNoItems);

	ASSERT_EQ("", run(window, "preset-add", "is-insert", "true"));
	answer();
	ASSERT_EQ(window->getBankStore().banks[0]->presets.count(), 1) << "nothing selected: appended";
	const std::string captured = storedPresetNames(window, 0)[0];
	EXPECT_EQ(captured.rfind(id + ":", 0), 0u) << captured;
	deliver();
	EXPECT_TRUE(window->getPresetList()->isEditBoxPending);
	window->getPresetList()->isEditBoxPending = false;

	window->getPresetList()->wrapper->selectedParagraph = -1;
	ASSERT_EQ("", run(window, "preset-replace"));
	answer();
	EXPECT_EQ(window->getBankStore().banks[0]->presets.count(), 2) << "nothing selected: Update appends";
	deliver();
	window->getPresetList()->isEditBoxPending = false;

	// An empty captured name; the request is answered here before the registry's own answer,
	// which then finds no record.
	ASSERT_EQ("", run(window, "preset-add"));
	const std::int32_t request = window->getPendingRequests().begin()->key;
	CAudioPreset unnamed;
	ASSERT_EQ("", zem_test::takeText(window->onPresetData(request, unnamed)));
	answer();
	EXPECT_EQ(storedPresetNames(window, 0).back(), id + ":Preset");
	EXPECT_EQ(window->getBankStore().banks[0]->presets.count(), 3);
	deliver();
	window->getPresetList()->isEditBoxPending = false;

	window->getBankStore().banks[0]->presets[1]->name = CString("OLD:Mine");
	select(window->getPresetList(), 1);
	ASSERT_EQ("", run(window, "preset-replace"));
	answer();
	deliver();
	EXPECT_EQ(storedPresetNames(window, 0)[1], id + ":Mine");
	EXPECT_EQ(window->getBankStore().banks[0]->presets.count(), 3);
	EXPECT_FALSE(window->getPresetList()->isEditBoxPending) << "Update opens no editor";
	EXPECT_TRUE(window->getPendingRequests().isEmpty());

	select(window->getBankList(), 1);
	ASSERT_EQ("", run(window, "preset-add"));
	EXPECT_TRUE(window->getPendingRequests().isEmpty()) << "nothing is captured into a fixed bank";
}

TEST_F(CPresetManagerWindow, PresetNames)
{
	writeStore(bankListBytes({{"Mine", {"Plain", "ZMTR:Kept"}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	CTextView* presetList = window->getPresetList();
	select(window->getBankList(), 2);
	EXPECT_EQ(presets(window), (Names{"Plain", "Kept"}));
	ASSERT_EQ("", rename(presetList, 0, "New"));
	ASSERT_EQ("", rename(presetList, 1, "Other"));
	deliver();
	EXPECT_EQ(storedPresetNames(window, 0), (Names{":New", "ZMTR:Other"}));

	select(window->getBankList(), 1);
	ASSERT_EQ("", run(window, "preset-can-rename"));
	EXPECT_FALSE(presetList->isEditBoxPending) << "factory names stay";

	select(window->getBankList(), 0);
	ASSERT_EQ("", run(window, "preset-can-rename"));
	EXPECT_TRUE(presetList->isEditBoxPending);
	ASSERT_EQ("", rename(presetList, 2, "My Program"));
	answer();
	EXPECT_EQ(presets(window)[2], "My Program") << "the registry renamed its program";
}

TEST_F(CPresetManagerWindow, StoredSelectionIsRestored)
{
	Names many;
	for (int i = 0; i < 9; ++i)
		many.push_back("ZMTR:P" + std::to_string(i));
	writeStore(bankListBytes({{"A", {"ZMTR:x"}}, {"B", many}, {"C", {"ZMTR:y", "ZMTR:z"}}}));
	struct Case
	{
		const char* stored;
		int bank;
		int preset;
	};
	const Case cases[] = {
		{"3 7", 3, 7},
		{"3 9", 3, 0},
		{"4 7", 4, 0},
		{"3", 0, 0},
		{"1 2 3", 0, 0},
		{"-1 2", 0, 0},
		{"9 1", 0, 0},
	};
	for (const Case& entry : cases)
	{
		saveAppDataString(*CAppData::getLocalScope(), CString(CPresetManager::kSelectionKey), CString(entry.stored), nullptr);
		CPresetManager* window = openManager();
		ASSERT_NE(window, nullptr);
		EXPECT_EQ(window->getBankList()->wrapper->selectedParagraph, entry.bank) << entry.stored;
		EXPECT_EQ(window->getPresetList()->wrapper->selectedParagraph, entry.preset) << entry.stored;
		window->release();
	}
	// A piece that is no number counts as 0: "Session Bank", whose programs come with the
	// registry's first answer; the preset selection waits for them.
	saveAppDataString(*CAppData::getLocalScope(), CString(CPresetManager::kSelectionKey), CString("x 2"), nullptr);
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(window->getBankList()->wrapper->selectedParagraph, 0);
	answer();
	EXPECT_EQ(window->getPresetList()->wrapper->selectedParagraph, 2);
	select(window->getBankList(), 4);
	select(window->getPresetList(), 1);
	window->release();
	EXPECT_EQ(zem_test::text(loadAppDataString(*CAppData::getLocalScope(), CString(CPresetManager::kSelectionKey), CString())), "4 1")
		<< "written on close";
}

TEST_F(CPresetManagerWindow, ButtonsFollowTheSelection)
{
	writeStore(bankListBytes({{"One", {"ZMTR:a"}}, {"Two", {"ZMTR:a", "ZMTR:b"}}, {"Empty", {}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	struct Case
	{
		int bank;
		bool sortHidden;
		bool bankDelete;
		bool presetAdd;
		bool presetDelete;
	};
	// Disabled flags.
	const Case cases[] = {
		{0, true, true, true, true},
		{1, true, true, true, true},
		{2, true, false, false, false},
		{3, false, false, false, false},
		{4, true, false, false, true},
	};
	for (const Case& entry : cases)
	{
		select(window->getBankList(), entry.bank);
		EXPECT_EQ(window->getAttrInt("is-sort-button-hidden") == 1, entry.sortHidden) << entry.bank;
		EXPECT_EQ(isDisabled(window, "banks.buttons.delete"), entry.bankDelete) << entry.bank;
		EXPECT_EQ(isDisabled(window, "presets.buttons.add"), entry.presetAdd) << entry.bank;
		EXPECT_EQ(isDisabled(window, "presets.buttons.delete"), entry.presetDelete) << entry.bank;
		EXPECT_EQ(isDisabled(window, "presets.buttons.replace"), entry.presetDelete) << entry.bank;
	}
	auto* sort = dynamic_cast<CView*>(window->findObject(CString(".c.presets.buttons.sort")));
	ASSERT_NE(sort, nullptr);
	select(window->getBankList(), 3);
	EXPECT_FALSE(sort->getAttrBool("is-hidden"));
	select(window->getBankList(), 0);
	EXPECT_TRUE(sort->getAttrBool("is-hidden"));

	const int current = window->getCurrentProgram();
	ASSERT_GE(current, 0);
	select(window->getPresetList(), current);
	EXPECT_FALSE(isDisabled(window, "presets.buttons.load")) << "the current program";
	select(window->getPresetList(), current == 0 ? 1 : 0);
	EXPECT_TRUE(isDisabled(window, "presets.buttons.load"));
	select(window->getBankList(), 1);
	EXPECT_TRUE(isDisabled(window, "presets.buttons.load"));
	EXPECT_FALSE(isDisabled(window, "presets.buttons.activate"));
}

TEST_F(CPresetManagerWindow, PresetsWhoseRoutingDoesNotFitAreMarked)
{
	CPresetBankStore store;
	CAudioPresetBank* bank = store.banks.addNew();
	bank->name = CString("Routing");
	bank->presets.addNew()->name = CString("ZMTR:Plain");
	CAudioPreset* keyed = bank->presets.addNew();
	keyed->name = CString("ZMTR:Keyed");
	// Channel 0 keyed from side-chain input 1: a preset for an instance with a side-chain.
	CAudioParamStorage routing;
	routing.reset(1, kParamDataReal, false, false);
	const double sources[2] = {1.0, 1.0};
	CAudioParamValueBlock block;
	block.elementCount = 2;
	block.isReplacing = true;
	block.values = sources;
	routing.setValues(block);
	CWriteSeqBuffer out;
	ASSERT_EQ("", zem_test::takeText(out.writeString(CString("sidechain"))));
	ASSERT_EQ("", zem_test::takeText(routing.save(out, -1)));
	out.takeData(keyed->values.findOrInsert(CString("sidechain"))->value);
	writeStore(zem_test::serialisedBanks(store));
	CAttrMap attrs;
	attrs.findOrInsertCStr("is-check-routing-compatibility")->value.setFromString(CString("true"));
	attrs.findOrInsertCStr("is-sidechain")->value.setFromString(CString("false"));
	CPresetManager* window = openManager(&attrs);
	ASSERT_NE(window, nullptr);
	select(window->getBankList(), 2);
	EXPECT_EQ(presets(window), (Names{"Plain", "(n/a) Keyed"}));
}

// "Set as Default": a user bank's preset is written at once; one of the fixed banks when the
// registry's answer brings it.
TEST_F(CPresetManagerWindow, DefaultPresetIsStored)
{
	writeStore(bankListBytes({{"Mine", {"ZMTR:First", "ZMTR:Second"}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	select(window->getBankList(), 2);
	select(window->getPresetList(), 1);
	ASSERT_EQ("", run(window, "preset-set-default"));
	CAudioPreset stored;
	CBuffer<std::uint8_t> bytes = storedItem(CPresetManager::kDefaultPresetKey, CAudioPreset::kChunkId);
	CMemoryReader reader(bytes.data(), bytes.size());
	ASSERT_EQ("", zem_test::takeText(stored.load(reader)));
	EXPECT_EQ(zem_test::text(stored.name), "ZMTR:Second");

	select(window->getBankList(), 1);
	select(window->getPresetList(), 1);
	ASSERT_EQ("", run(window, "preset-set-default"));
	bytes = storedItem(CPresetManager::kDefaultPresetKey, CAudioPreset::kChunkId);
	CMemoryReader unchanged(bytes.data(), bytes.size());
	ASSERT_EQ("", zem_test::takeText(stored.load(unchanged)));
	EXPECT_EQ(zem_test::text(stored.name), "ZMTR:Second") << "not before the answer";
	answer();
	bytes = storedItem(CPresetManager::kDefaultPresetKey, CAudioPreset::kChunkId);
	CMemoryReader answered(bytes.data(), bytes.size());
	ASSERT_EQ("", zem_test::takeText(stored.load(answered)));
	EXPECT_NE(zem_test::text(stored.name).find("Perky Rap"), std::string::npos) << zem_test::text(stored.name);
}

// A capture is answered after another window changed the banks: it lands in the bank it was
// meant for when that bank still stands where it stood, else it is dropped and logged.
TEST_F(CPresetManagerWindow, AnswersAfterAnotherWindowChangedTheBanks)
{
	for (bool inserted : {false, true})
	{
		writeStore(bankListBytes({{"One", {}}, {"Two", {}}}));
		deliver();
		CPresetManager* mine = openManager();
		CPresetManager* other = openManager();
		ASSERT_TRUE(mine != nullptr && other != nullptr);
		answer();
		select(mine->getBankList(), 3);
		ASSERT_EQ("", run(mine, "preset-add"));
		select(other->getBankList(), inserted ? 1 : 2);
		ASSERT_EQ("", run(other, "bank-add", "is-insert", inserted ? "true" : "false"));
		deliver();
		ASSERT_NE(mine->getBankStore().getGeneration(), 0);
		zem_test::CLogCapture log;
		answer();
		const CPtrList<CAudioPresetBank>& held = mine->getBankStore().banks;
		ASSERT_EQ(held.count(), 3);
		int captured = 0;
		for (const CAudioPresetBank* bank : held)
			captured += bank->presets.count();
		if (inserted)
		{
			EXPECT_EQ(captured, 0) << "dropped";
			ASSERT_FALSE(log.lines.empty());
			EXPECT_NE(log.lines[0].find("dropped"), std::string::npos) << log.lines[0];
		}
		else
		{
			EXPECT_EQ(zem_test::text(held[1]->name), "Two");
			EXPECT_EQ(held[1]->presets.count(), 1) << "landed in the bank it was meant for";
			EXPECT_EQ(captured, 1);
		}
		EXPECT_TRUE(mine->getPendingRequests().isEmpty());
		mine->release();
		other->release();
	}
}

// A store that does not read leaves the window with the banks it held, and its bytes are kept
// under "shared-banks-unreadable" before the next change is written over them.
TEST_F(CPresetManagerWindow, DamagedStoreKeepsTheBanksAndItsBytes)
{
	writeStore(bankListBytes({{"Held", {"ZMTR:a"}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	CBuffer<std::uint8_t> damaged = bankListBytes({{"Lost", {"ZMTR:b"}}, {"Gone", {}}});
	damaged.resize(damaged.size() - 3);
	{
		zem_test::CLogCapture log;
		writeStore(damaged);
		deliver();
		EXPECT_FALSE(log.lines.empty()) << "the failure is logged";
	}
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "Held"}));
	EXPECT_EQ(storedItem("shared-banks-unreadable").size(), 0);
	ASSERT_EQ("", run(window, "bank-add"));
	deliver();
	EXPECT_EQ(banks(window), (Names{"Session Bank", "Factory ROM", "Held", "Bank"}));
	EXPECT_TRUE(zem_test::sameBytes(storedItem("shared-banks-unreadable"), damaged));
}

// Seeded mutations of the stored block, each loaded by the window: it loads whole or changes
// nothing.
TEST_F(CPresetManagerWindow, SeededMutationsOfTheStoreLoadWholeOrChangeNothing)
{
	const CBuffer<std::uint8_t> good = bankListBytes({{"Drums", {"ZMTR:Kick", "ZMTR:Snare"}}, {"Vox", {"ZMTR:Lead"}}});
	writeStore(good);
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	const std::vector<std::uint8_t> bytes(good.data(), good.data() + good.size());
	std::mt19937 random(20261214);
	zem_test::CLogCapture quiet;
	for (int round = 0; round < 200; ++round)
	{
		std::vector<std::uint8_t> damaged = bytes;
		for (unsigned changes = 1 + random() % 3; changes > 0 && !damaged.empty(); --changes)
			zem_test::mutateInPlace(damaged, random() % damaged.size(), random);
		const CBuffer<std::uint8_t> before = zem_test::serialisedBanks(window->getBankStore());
		CBuffer<std::uint8_t> data;
		data.resize(static_cast<int>(damaged.size()));
		for (std::size_t i = 0; i < damaged.size(); ++i)
			data[static_cast<int>(i)] = damaged[i];
		writeStore(data);
		deliver();
		CPresetBankStore expected;
		CErrorChain* error = CPresetBankStore::readBanks(data.data(), data.size(), expected.banks);
		const CBuffer<std::uint8_t> after = zem_test::serialisedBanks(window->getBankStore());
		EXPECT_TRUE(zem_test::sameBytes(after, error != nullptr ? before : zem_test::serialisedBanks(expected))) << round;
		CErrorChain::release(error);
		EXPECT_EQ(static_cast<int>(banks(window).size()), window->getBankStore().banks.count() + 2) << round;
		if (HasFailure())
			break;
	}
}

// Delete, Update, Set as Default and Sort reach the window only through the question their
// button opens: the question's confirm button hands the result to the button, which runs the
// change; its cancel button changes nothing.
TEST_F(CPresetManagerWindow, ConfirmedQuestionsRunTheChange)
{
	writeStore(bankListBytes({{"Mine", {"ZMTR:b", "ZMTR:a", "ZMTR:c"}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	select(window->getBankList(), 2);
	CObject* mainWindow = root->findObject(CString("ui.main-window"));
	const auto ask = [&](const char* button, const char* answer) {
		auto* opener = dynamic_cast<CView*>(window->findObject(CString(".c.presets.buttons.") + button));
		ASSERT_NE(opener, nullptr) << button;
		CAttrMap attrs;
		attrs.findOrInsertCStr("opener")->value.setFromString(opener->getFullName());
		CObject* question = nullptr;
		ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(question, CString("ui:win-confirmation"), CString("question"), true, &attrs)));
		auto* choice = dynamic_cast<CView*>(question->findObject(CString(".c.buttons.") + answer));
		ASSERT_NE(choice, nullptr);
		CAttrMap none;
		EXPECT_EQ("", zem_test::takeText(choice->runCommand(CString("mouse-release"), none))) << button;
		deliver();
		EXPECT_EQ(root->findObject(CString("ui.main-window.question")), nullptr) << "the answer closes the question";
		ASSERT_EQ(root->findObject(window->getFullName()), window) << "and not the window that asked";
	};
	ask("sort", "cancel");
	EXPECT_EQ(storedPresetNames(window, 0), (Names{"ZMTR:b", "ZMTR:a", "ZMTR:c"}));
	ask("sort", "ok");
	EXPECT_EQ(storedPresetNames(window, 0), (Names{"ZMTR:a", "ZMTR:b", "ZMTR:c"}));
	select(window->getPresetList(), 1);
	ask("delete", "ok");
	EXPECT_EQ(storedPresetNames(window, 0), (Names{"ZMTR:a", "ZMTR:c"}));
	ask("set-default", "ok");
	EXPECT_NE(storedItem(CPresetManager::kDefaultPresetKey, CAudioPreset::kChunkId).size(), 0);
}

// "Activate" by bank kind: a factory preset and a user bank's preset each become the instance's
// state.
TEST_F(CPresetManagerWindow, ActivatingFactoryAndUserPresetsSetsTheInstance)
{
	writeStore(bankListBytes({{"Mine", {}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	const char* const threshold = "modKespCompressor.threshold";
	const double captured = instance.value(threshold);
	select(window->getBankList(), 2);
	ASSERT_EQ("", run(window, "preset-add"));
	answer();
	deliver();
	ASSERT_EQ(window->getBankStore().banks[0]->presets.count(), 1);

	select(window->getBankList(), 1);
	int changed = -1;
	for (int preset = 1; preset < 14 && changed < 0; ++preset)
	{
		select(window->getPresetList(), preset);
		ASSERT_EQ("", run(window, "preset-activate"));
		answer();
		if (instance.value(threshold) != captured)
			changed = preset;
	}
	ASSERT_GE(changed, 0) << "a factory preset with another threshold";

	select(window->getBankList(), 2);
	select(window->getPresetList(), 0);
	ASSERT_EQ("", run(window, "preset-activate"));
	answer();
	EXPECT_EQ(instance.value(threshold), captured) << "the captured state is back";
}

// The window drawn headless, for a person to look at: a user bank with its presets, the Sort
// button shown; then "Session Bank" with the arrow on the current program.
// The pointer as the X server moves it over a window of the editor: events in root coordinates
// to the window's headless native window, which routes them to the view under the pointer.
class CWindowPointer
{
public:
	explicit CWindowPointer(CWindowRenderer* window) : m_window(window) {}
	CHeadlessWindow* native() const { return dynamic_cast<CHeadlessWindow*>(m_window->nativeWindow); }
	void button(bool down, double x, double y)
	{
		XEvent event{};
		event.xbutton.type = down ? ButtonPress : ButtonRelease;
		event.xbutton.button = Button1;
		event.xbutton.state = down ? 0 : Button1Mask;
		event.xbutton.time = m_time += 50;
		rootPoint(x, y, event.xbutton.x_root, event.xbutton.y_root);
		native()->inject(event);
	}
	void move(double x, double y)
	{
		XEvent event{};
		event.xmotion.type = MotionNotify;
		event.xmotion.state = Button1Mask;
		event.xmotion.time = m_time += 10;
		rootPoint(x, y, event.xmotion.x_root, event.xmotion.y_root);
		native()->inject(event);
	}
	// A second later: the next press makes no double click.
	void pause() { m_time += 1000; }
	// A click at the centre of the view's visible part; clicks a second apart.
	void click(const CView* view)
	{
		const CAreaRect& r = view->viewArea()->clipRect();
		pause();
		button(true, r.x + r.width / 2, r.y + r.height / 2);
		button(false, r.x + r.width / 2, r.y + r.height / 2);
	}
	// A frame of the window: its layout (where a layout that never settles would hang) and paint.
	std::string frame() const { return zem_test::takeText(m_window->onRenderTimer()); }

private:
	void rootPoint(double x, double y, int& rootX, int& rootY) const
	{
		const CNativeWindowFrame frame = m_window->nativeWindow->frame();
		rootX = frame.x + static_cast<int>(std::lround(x));
		rootY = frame.y + static_cast<int>(std::lround(y));
	}
	CWindowRenderer* m_window;
	unsigned long m_time = 0;
};

CPresetManager* openedManager(CObject* object, const char* title)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		auto* manager = dynamic_cast<CPresetManager*>(object->getChild(i));
		if (manager != nullptr && zem_test::text(manager->getAttrString("title")) == title)
			return manager;
		if (CPresetManager* found = openedManager(object->getChild(i), title))
			return found;
	}
	return nullptr;
}

// Drags the list's scroll bar by its thumb, dy pixels in steps of 4; returns the list's
// vertical offset after the release.
double dragThumb(CWindowPointer& pointer, CTextView* list, double dy)
{
	auto* bar = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
	EXPECT_NE(bar, nullptr);
	if (bar == nullptr)
		return -1.0;
	const CAreaRect& track = bar->viewArea()->totalRect();
	const double x = track.x + track.width / 2;
	const double y = track.y + (bar->getThumbPosition() + bar->getThumbLength() / 2) * track.height;
	pointer.pause();
	pointer.button(true, x, y);
	const int steps = static_cast<int>(std::abs(dy) / 4);
	for (int step = 1; step <= steps; ++step)
		pointer.move(x, y + dy * step / steps);
	pointer.button(false, x, y + dy);
	EXPECT_EQ("", pointer.frame());
	return list->viewArea()->value(CViewArea::OffsetY);
}

// The key filter's preset manager, opened by its button in the main window: presets added by its
// "+" button until they no longer fit (each addition scrolls to the new preset, whose name box
// opens) show the list's bar, and the layout settles in every frame; dragging the bar's thumb
// up and down scrolls the list.
TEST_F(CPresetManagerWindow, AKeyFilterListWithMorePresetsThanFitScrollsByItsBar)
{
	auto* opener = dynamic_cast<CView*>(zem_test::findViewEndingWith(root, "keyfilter.title.manager"));
	ASSERT_NE(opener, nullptr);
	CAttrMap release;
	ASSERT_EQ("", zem_test::takeText(opener->runCommand(CString("mouse-release"), release)));
	deliver();
	CPresetManager* window = openedManager(root, "Key Filter Mode Presets");
	ASSERT_NE(window, nullptr);
	CWindowPointer pointer(window->getWindowRenderer());
	ASSERT_NE(pointer.native(), nullptr);
	ASSERT_EQ("", pointer.frame());
	answer();
	CTextView* list = window->getPresetList();
	auto* plus = dynamic_cast<CView*>(window->findObject(CString(".c.presets.buttons.add")));
	ASSERT_NE(plus, nullptr);
	const std::size_t before = presets(window).size();
	int added = 0;
	for (; added < 30 && list->viewArea()->value(CViewArea::RatioY) > 0.8; ++added)
	{
		pointer.click(plus);
		answer();
		deliver();
		ASSERT_EQ("", pointer.frame()) << added;
		ASSERT_EQ("", pointer.frame()) << added;
	}
	EXPECT_EQ(presets(window).size(), before + added);
	ASSERT_LT(list->viewArea()->value(CViewArea::RatioY), 0.8) << "more presets than fit";
	auto* track = dynamic_cast<CView*>(list->findObject(CString(".scroller-v")));
	ASSERT_NE(track, nullptr);
	EXPECT_GT(track->viewArea()->totalRect().width, 10.0) << "the bar is shown";
	const double end = list->viewArea()->value(CViewArea::OffsetY);
	EXPECT_GT(end, 0.1) << "the list scrolled to the new preset";
	const double up = dragThumb(pointer, list, -300);
	EXPECT_LT(up, 0.01) << "dragged to the top";
	EXPECT_GT(dragThumb(pointer, list, 12), up + 0.02) << "dragged down";
}

// The main preset manager on a bank of more presets than fit: its preset list scrolls by its bar.
TEST_F(CPresetManagerWindow, ABankWithMorePresetsThanFitScrollsByItsBar)
{
	Names many;
	for (int n = 0; n < 40; ++n)
		many.push_back("ZMTR:Preset " + std::to_string(n));
	writeStore(bankListBytes({{"Long", many}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	CWindowPointer pointer(window->getWindowRenderer());
	ASSERT_NE(pointer.native(), nullptr);
	answer();
	select(window->getBankList(), 2);
	ASSERT_EQ("", pointer.frame());
	ASSERT_EQ("", pointer.frame());
	CTextView* list = window->getPresetList();
	ASSERT_EQ(presets(window).size(), 40u);
	ASSERT_LT(list->viewArea()->value(CViewArea::RatioY), 0.8);
	EXPECT_LT(list->viewArea()->value(CViewArea::OffsetY), 0.01);
	const double down = dragThumb(pointer, list, 60);
	EXPECT_GT(down, 0.05) << "dragged down";
	EXPECT_LT(dragThumb(pointer, list, -60), down) << "and back up";
}

TEST_F(CPresetManagerWindow, Picture)
{
	writeStore(bankListBytes({{"Drums", {"ZMTR:Tight Kick", "ZMTR:Snare Crack", "ZMTR:Room Glue"}}, {"Vocals", {"ZMTR:Lead"}}}));
	CPresetManager* window = openManager();
	ASSERT_NE(window, nullptr);
	answer();
	select(window->getBankList(), 2);
	select(window->getPresetList(), 1);
	zem_test::CViewPaintHarness harness(window, 0);
	harness.openWindow(700, 400, 1.0);
	for (const char* name : {"preset-manager.png", "preset-manager-session.png"})
	{
		harness.invalidateAll();
		EXPECT_GT(harness.paint(), 0);
		CLinearBitmap bitmap;
		harness.compose(bitmap);
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + name, bitmap));
		select(window->getBankList(), 0);
	}
}


// The window's pixels inside a view, row by row (red, green, blue).
std::vector<std::uint32_t> pixelsOf(const CLinearBitmap& window, const CView* view)
{
	const CAreaRect& r = view->viewArea()->clipRect();
	std::vector<std::uint32_t> out;
	for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
		for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
		{
			const std::uint8_t* p = window.pixelAt(x, y);
			out.push_back(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
		}
	return out;
}

// How many pixels of two looks of one view differ so that a person sees it: by 32 levels or more
// in a channel.
int visiblyDiffering(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
	EXPECT_EQ(a.size(), b.size());
	int count = 0;
	for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
		for (int shift : {0, 8, 16})
			if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) >= 32)
			{
				++count;
				break;
			}
	return count;
}

// The manager's window painted headless at a scale, for the looks of its buttons.
class CButtonLooks
{
public:
	CButtonLooks(CPresetManager* window, double scale) : m_window(window), m_scale(scale), m_harness(window, 0)
	{
		m_harness.openWindow(700, 400, scale);
	}
	// The button's pixels as the window shows them now; the whole window goes to the picture.
	std::vector<std::uint32_t> look(const char* button, const char* picture)
	{
		CLinearBitmap bitmap;
		m_harness.paintWhole(bitmap);
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + picture + "-x" +
				std::to_string(static_cast<int>(m_scale)) + ".png",
			bitmap));
		auto* view = dynamic_cast<CView*>(m_window->findObject(CString(".c.") + button));
		EXPECT_NE(view, nullptr) << button;
		return view != nullptr ? pixelsOf(bitmap, view) : std::vector<std::uint32_t>{};
	}
	// A label's glyphs are a few pixels at scale 1 ("+" the fewest), four times as many at 2.
	int labelPixels() const { return static_cast<int>(8 * m_scale * m_scale); }

private:
	CPresetManager* m_window;
	double m_scale;
	zem_test::CViewPaintHarness m_harness;
};

// A disabled button looks disabled: in "Session Bank" Load works only on the current program,
// and +, Update and Delete never; in a user bank they all work. Each button drawn disabled differs
// visibly from itself drawn enabled (its label dimmed), at scales 1 and 2.
TEST_F(CPresetManagerWindow, DisabledButtonsLookDisabled)
{
	writeStore(bankListBytes({{"One", {"ZMTR:a"}}, {"Two", {"ZMTR:a", "ZMTR:b"}}}));
	const struct
	{
		const char* button;
		int enabledBank;
	} cases[] = {{"presets.buttons.load", 0}, {"presets.buttons.add", 3}, {"presets.buttons.replace", 3},
		{"presets.buttons.delete", 3}};
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		CPresetManager* window = openManager();
		ASSERT_NE(window, nullptr);
		answer();
		const int current = window->getCurrentProgram();
		ASSERT_GE(current, 0);
		CButtonLooks looks(window, scale);
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.button);
			select(window->getBankList(), 0);
			select(window->getPresetList(), current == 0 ? 1 : 0);
			ASSERT_TRUE(isDisabled(window, c.button));
			const std::vector<std::uint32_t> disabled = looks.look(c.button, "preset-manager-disabled");
			// Load works on the current program of "Session Bank", the others in a user bank.
			select(window->getBankList(), c.enabledBank);
			select(window->getPresetList(), c.enabledBank == 0 ? current : 0);
			ASSERT_FALSE(isDisabled(window, c.button));
			const std::vector<std::uint32_t> enabled = looks.look(c.button, "preset-manager-enabled");
			ASSERT_FALSE(disabled.empty());
			EXPECT_GE(visiblyDiffering(disabled, enabled), looks.labelPixels()) << "of " << disabled.size();
		}
		window->release();
	}
}

// Any button of the window disabled through "is-disabled" looks disabled, and enabled again looks
// as before: the Activate button and the banks' Save, which the window itself never disables.
TEST_F(CPresetManagerWindow, AButtonDisabledByItsAttributeLooksDisabled)
{
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		CPresetManager* window = openManager();
		ASSERT_NE(window, nullptr);
		answer();
		CButtonLooks looks(window, scale);
		for (const char* button : {"presets.buttons.activate", "banks.buttons.save"})
		{
			SCOPED_TRACE(button);
			CObject* view = window->findObject(CString(".c.") + button);
			ASSERT_NE(view, nullptr);
			const std::vector<std::uint32_t> enabled = looks.look(button, "button-enabled");
			ASSERT_EQ("", zem_test::takeText(view->setAttrInt(CString("is-disabled"), 1, true)));
			const std::vector<std::uint32_t> disabled = looks.look(button, "button-disabled");
			ASSERT_EQ("", zem_test::takeText(view->setAttrInt(CString("is-disabled"), 0, true)));
			EXPECT_GE(visiblyDiffering(disabled, enabled), looks.labelPixels()) << "of " << disabled.size();
			EXPECT_EQ(looks.look(button, "button-enabled"), enabled);
		}
		window->release();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
