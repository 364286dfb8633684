#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioParamApplyContext.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CFileReader.h"
#include "Other/CLinearBitmap.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CTextView.h"
#include "UI/CViewCommand.h"
#include "UI/Controls/CGraph.h"
#include "UI/CTextWrapper.h"
#include "support/ByteMutation.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"
#include "support/PresetBankStoreFuzzCheck.h"
#include "support/PresetListRig.h"
#include "support/ViewPaintHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Names = std::vector<std::string>;

constexpr const char* kEq = "modKespCompressor.eq-params.";

class CQuickPresetSelector : public zem_test::CPresetListRig
{
protected:
	// The key filter's selector of the editor's description.
	zem::CQuickPresetSelector* keyFilterSelector() const
	{
		return dynamic_cast<zem::CQuickPresetSelector*>(zem_test::findViewEndingWith(root, "keyfilter.title.presets"));
	}
	// Popup items of the selector with the parameters each hands to "popup-result".
	static Names itemsWithParams(zem::CQuickPresetSelector& selector)
	{
		Names out;
		const Names texts = items(selector, 0);
		for (std::size_t i = 0; i < texts.size(); ++i)
		{
			CAttrMap params;
			EXPECT_EQ("", zem_test::takeText(selector.getItemParams(0, static_cast<std::int32_t>(i), params)));
			out.push_back(texts[i] + "|" + zem_test::text(params.findValueCStr("selected-list")->getString()) + "|"
				+ std::to_string(params.findValueCStr("selected-index")->getInt()));
		}
		return out;
	}
	static std::string choose(zem::CQuickPresetSelector& selector, int index)
	{
		CAttrMap params;
		EXPECT_EQ("", zem_test::takeText(selector.getItemParams(0, index, params)));
		params.findOrInsertCStr("list-id")->value.setInt(0);
		params.findOrInsertCStr("index")->value.setInt(index);
		return zem_test::takeText(selector.runEvent(CString("popup-result"), params));
	}
	void setModeName(const char* name)
	{
		instance.param(std::string(kEq) + "mode-name")->setString(0, 0, CString(name), nullptr, nullptr, kNoApplyContext);
		answer();
	}
	std::string modeName() const
	{
		zem::CAudioParam* param = instance.param(std::string(kEq) + "mode-name");
		zem::CAudioParamLock lock(param, nullptr);
		return zem_test::text(param->getString(0, 0));
	}
	// The window drawn headless to build/test-output, for a person to look at.
	static void writePicture(CView& window, double width, double height, const char* name)
	{
		zem_test::CViewPaintHarness harness(&window, 0);
		harness.openWindow(width, height, 1.0);
		harness.invalidateAll();
		EXPECT_GT(harness.paint(), 0);
		CLinearBitmap bitmap;
		harness.compose(bitmap);
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + name, bitmap));
	}
	std::string title(zem::CQuickPresetSelector& selector) const { return zem_test::text(selector.getAttrString("title")); }
	// A bank of key filters: the authored presets' values under other names.
	CBuffer<std::uint8_t> keyFilterBank(const Names& names) const
	{
		CPresetBankStore store;
		CAudioPresetBank* bank = store.banks.addNew();
		bank->name = CString("Bank");
		CPresetBankStore authored;
		CBuffer<std::uint8_t> bytes;
		CAppData::getLocalScope()->readData(CString("eq-presets"), bytes, CPresetBankStore::kTypeCode, false);
		EXPECT_EQ("", zem_test::takeText(authored.loadFrom(bytes.data(), bytes.size())));
		for (std::size_t i = 0; i < names.size(); ++i)
		{
			CAudioPreset* preset = bank->presets.addNew();
			copyPreset(*authored.banks[0]->presets[static_cast<int>(i % 5)], *preset);
			preset->name = CString(("ZMKF:" + names[i]).c_str());
			// Each names the filter after itself, so the caption shows which one is active.
			setStringValue(*preset, "mode-name", names[i]);
		}
		return zem_test::serialisedBanks(store);
	}
	// The value as the preset compiler writes it: through the parameter's own description.
	void setStringValue(CAudioPreset& preset, const char* key, const std::string& text) const
	{
		zem::CAudioParamStorage storage;
		EXPECT_EQ("", zem_test::takeText(storage.parseDefValues(CString(text.c_str()), *instance.param(std::string(kEq) + key)->getInfo())));
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::release(out.writeString(zem::CString(key)));
		zem::CErrorChain::release(storage.save(out, -1));
		out.takeData(preset.values.findOrInsert(zem::CString(key))->value);
	}
};

// The authored key filters come with the product; the de-esser puts one band-pass band at
// 6.5 kHz into the engine and the caption names it.
TEST_F(CQuickPresetSelector, KeyFilterSelectorListsAndActivatesTheAuthoredPresets)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	EXPECT_EQ(items(*selector, 0), (Names{"Flat", "Low Cut 100 Hz", "De-ess 6.5 kHz", "Presence 3 kHz", "Vocal Low Cut + De-ess"}));
	EXPECT_NE(selector->getRegistryListenerId(), -1);
	answer();

	// The press opens a popup list whose items come from the selector itself.
	CAttrMap press;
	ASSERT_EQ("", zem_test::takeText(selector->runCommand(CString("mouse-press"), press)));
	deliver();
	CTextView* popup = popupListOf(*selector);
	ASSERT_NE(popup, nullptr) << "the popup list";
	ASSERT_EQ(popup->wrapper->getParagraphCount(), 5);
	EXPECT_EQ(zem_test::text(popup->wrapper->getParagraph(2).text), "De-ess 6.5 kHz");

	ASSERT_EQ("", choose(*selector, 2));
	answer();
	EXPECT_EQ(instance.value(std::string(kEq) + "mode"), 8.0) << "Bandpass";
	EXPECT_NEAR(instance.value(std::string(kEq) + "freq"), 6500.0, 1e-9);
	EXPECT_EQ(instance.value(std::string(kEq) + "band-count"), 5.0) << "all five bands, the others off";
	EXPECT_EQ(instance.value(std::string(kEq) + "mode", 5), 8.0) << "every channel group";
	EXPECT_EQ(modeName(), "De-ess 6.5 kHz");
	EXPECT_EQ(title(*selector), "De-ess 6.5 kHz");

	// The response graph over the key filter: a curve per band, the sum's summit at 6.5 kHz.
	auto* mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
	auto* graph = dynamic_cast<CGraph*>(root->findObject(CString("ui.main-window.c.body.keyfilter.plot.graph")));
	ASSERT_TRUE(mainWindow != nullptr && graph != nullptr);
	writePicture(*mainWindow, 598, 476, "keyfilter-presets.png");
	{
		int bands = 0;
		const CGraphCurve* summary = nullptr;
		for (const CGraphCurve* curve : graph->getCurves())
		{
			bands += curve->band >= 0 ? 1 : 0;
			if (curve->isSummary)
				summary = curve;
		}
		EXPECT_EQ(bands, 5);
		ASSERT_NE(summary, nullptr);
		ASSERT_GT(summary->points.count(), 2);
		int summit = 0;
		for (int i = 1; i < summary->points.count(); ++i)
			if (summary->points[i].y < summary->points[summit].y)
				summit = i;
		const double width = summary->points.count() - 1.0;
		const double atSummit = 20.0 * std::pow(16000.0 / 20.0, summit / width);
		EXPECT_NEAR(atSummit, 6500.0, 6500.0 * 0.03) << "the band-pass peak";
	}

	ASSERT_EQ("", choose(*selector, 4));
	answer();
	EXPECT_EQ(instance.value(std::string(kEq) + "band-count"), 5.0);
	EXPECT_EQ(instance.value(std::string(kEq) + "mode", 0, 2), 0.0) << "two bands in use";
	EXPECT_EQ(instance.value(std::string(kEq) + "mode", 0, 1), 1.0) << "Peaking";
	EXPECT_EQ(title(*selector), "Vocal Low Cut + De-ess");
}

// Main store of 5, user store of 2: a rule between them that activates nothing; without user
// presets no rule. A store rewritten with no banks empties its names and tells the popup.
TEST_F(CQuickPresetSelector, PopupItemsFollowBothStores)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	writeStore(CAppData::getLocalScope(), "eq-presets", keyFilterBank({"K0", "K1", "K2", "K3", "K4"}));
	writeStore(CAppData::getLocalScope(), "eq-presets-user", keyFilterBank({"U0", "U1"}));
	deliver();
	answer();
	EXPECT_EQ(itemsWithParams(*selector),
		(Names{"K0|preset-list|0", "K1|preset-list|1", "K2|preset-list|2", "K3|preset-list|3", "K4|preset-list|4",
			std::string(zem::CQuickPresetSelector::kSeparator) + "|preset-list-user|-1", "U0|preset-list-user|0",
			"U1|preset-list-user|1"}));
	ASSERT_EQ("", choose(*selector, 1));
	answer();
	ASSERT_EQ(modeName(), "K1");
	ASSERT_EQ("", choose(*selector, 5));
	answer();
	EXPECT_EQ(modeName(), "K1") << "the rule does nothing";
	ASSERT_EQ("", choose(*selector, 6));
	answer();
	EXPECT_EQ(modeName(), "U0");

	zem_test::CLogCapture quiet;
	CPresetBankStore empty;
	writeStore(CAppData::getLocalScope(), "eq-presets-user", zem_test::serialisedBanks(empty));
	const Names before = items(*selector, 0);
	ASSERT_EQ(before.size(), 8u) << "the reload waits for the posted event";
	deliver();
	EXPECT_FALSE(selector->hasItemStates(0)) << "the cached states went with dynamic-list-updated";
	EXPECT_EQ(items(*selector, 0), (Names{"K0", "K1", "K2", "K3", "K4"}));
}

// Stepping runs over main then user presets and wraps at both ends; a name in neither list
// steps from the first.
TEST_F(CQuickPresetSelector, SteppingWrapsOverMainThenUserPresets)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	writeStore(CAppData::getLocalScope(), "eq-presets", keyFilterBank({"K0", "K1", "K2"}));
	writeStore(CAppData::getLocalScope(), "eq-presets-user", keyFilterBank({"U0", "U1"}));
	deliver();
	answer();
	struct Case
	{
		const char* from;
		int step;
		const char* expected;
	} cases[] = {
		{"U1", 1, "K0"}, {"K0", -1, "U1"}, {"K2", 1, "U0"}, {"U0", -1, "K2"}, {"Elsewhere", 1, "K1"}, {"Elsewhere", -1, "U1"},
	};
	for (const Case& c : cases)
	{
		setModeName(c.from);
		ASSERT_EQ(title(*selector), c.from);
		ASSERT_EQ("", zem_test::takeText(selector->selectNextItem(c.step, true)));
		answer();
		EXPECT_EQ(modeName(), c.expected) << c.from << " " << c.step;
	}
}

// The caption: the forced title while the name matches the filter, else the name.
TEST_F(CQuickPresetSelector, ForcedTitleReplacesMatchingNames)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	answer();
	struct Case
	{
		const char* forced;
		const char* name;
		const char* shown;
	} cases[] = {{"Flat", "Off 3", "Flat"}, {"Flat", "Peak", "Peak"}, {"Flat", "Off", "Flat"}, {"", "Off 3", "Off 3"}};
	for (const Case& c : cases)
	{
		ASSERT_EQ("", zem_test::takeText(selector->setAttr(CString("forced-title"), CString(c.forced), true)));
		setModeName(c.name);
		EXPECT_EQ(title(*selector), c.shown) << c.forced << " / " << c.name;
	}
}

// A selector without its title parameter shows the forced title and refuses to choose or step.
TEST_F(CQuickPresetSelector, WithoutTitleParameterChoosingFails)
{
	CAttrMap attrs;
	for (const auto& [name, value] : {std::pair{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry-eq"},
			 {"store-name", "eq-presets"}, {"forced-title", "Fixed"}, {"forced-title-filter", "Off*"}})
		attrs.findOrInsertCStr(name)->value.setFromString(CString(value));
	zem::CQuickPresetSelector* selector = nullptr;
	CObject* mainWindow = root->findObject(CString("ui.main-window"));
	ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(selector, CString("ui:quick-preset-selector"), CString("bare"), false, &attrs)));
	ASSERT_NE(selector, nullptr);
	EXPECT_FALSE(selector->isDisabled()) << "an absent title does not disable the button";
	EXPECT_EQ(title(*selector), "Fixed");
	CAttrMap params;
	params.findOrInsertCStr("selected-list")->value.setFromString(CString("preset-list"));
	params.findOrInsertCStr("selected-index")->value.setInt(0);
	EXPECT_EQ(zem_test::takeText(selector->runEvent(CString("popup-result"), params)), "No 'title' parameter.\n");
	EXPECT_EQ(zem_test::takeText(selector->selectNextItem(1, true)), "No 'title' parameter.\n");
}

// Two quick saves: two requests, each answer writes its own file (one compressed "aprs" block
// that loads back); an empty file name does nothing. A failed write keeps the old file.
TEST_F(CQuickPresetSelector, QuickSavesWriteOneFileEach)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	answer();
	auto save = [&](const char* name) {
		CAttrMap params;
		params.findOrInsertCStr("path")->value.setFromString(CString((tmp.path() + "/").c_str()));
		params.findOrInsertCStr("filename")->value.setFromString(CString(name));
		return zem_test::takeText(selector->runEvent(CString("perform-save-preset"), params));
	};
	ASSERT_EQ("", save(""));
	EXPECT_TRUE(selector->getPendingSaves().isEmpty());
	ASSERT_EQ("", choose(*selector, 2));
	answer();
	ASSERT_EQ("", save("first.kfp"));
	ASSERT_EQ("", save("second.kfp"));
	EXPECT_EQ(selector->getPendingSaves().count(), 2);
	EXPECT_TRUE(selector->getPendingSaves().contains(0));
	EXPECT_TRUE(selector->getPendingSaves().contains(1));
	answer();
	EXPECT_TRUE(selector->getPendingSaves().isEmpty());
	for (const char* name : {"first.kfp", "second.kfp"})
	{
		CAudioPreset loaded;
		ASSERT_EQ("", zem_test::takeText(loaded.loadFromResource(CString((tmp.path() + "/" + name).c_str())))) << name;
		EXPECT_TRUE(loaded.values.contains(CString("mode"))) << name;
	}
	// Loading the file back after another preset brings the de-esser again.
	ASSERT_EQ("", choose(*selector, 0));
	answer();
	ASSERT_EQ(modeName(), "Flat");
	CAttrMap load;
	load.findOrInsertCStr("path")->value.setFromString(CString((tmp.path() + "/").c_str()));
	load.findOrInsertCStr("filename")->value.setFromString(CString("first.kfp"));
	ASSERT_EQ("", zem_test::takeText(selector->runEvent(CString("perform-load-preset"), load)));
	answer();
	EXPECT_EQ(modeName(), "De-ess 6.5 kHz");
	EXPECT_EQ(instance.value(std::string(kEq) + "mode"), 8.0);

	// A save into a folder that does not exist fails and leaves no record behind.
	CAttrMap lost;
	lost.findOrInsertCStr("path")->value.setFromString(CString((tmp.path() + "/missing/").c_str()));
	lost.findOrInsertCStr("filename")->value.setFromString(CString("x.kfp"));
	ASSERT_EQ("", zem_test::takeText(selector->runEvent(CString("perform-save-preset"), lost)));
	zem_test::CLogCapture quiet;
	answer();
	EXPECT_TRUE(selector->getPendingSaves().isEmpty());
}

// The colour editor's selector: "Default", delivered with the editor, puts the authored palette
// back after a colour was changed; its Save and Load buttons reach the selector. Stepping keeps
// the colour editor open (a popup list's result closes the popup open, here the editor itself).
TEST_F(CQuickPresetSelector, ColourDefaultRestoresTheAuthoredPalette)
{
	CObject* mainWindow = root->findObject(CString("ui.main-window"));
	CView* window = nullptr;
	ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(window, CString("ui:uicolor-editor"), CString("colours"), true)));
	ASSERT_NE(window, nullptr);
	auto* selector = dynamic_cast<zem::CQuickPresetSelector*>(zem_test::findViewEndingWith(window, "presets.selector"));
	ASSERT_NE(selector, nullptr);
	answer();
	ASSERT_FALSE(items(*selector, 0).empty());
	EXPECT_EQ(items(*selector, 0)[0], "Default");
	auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
	ASSERT_NE(palette, nullptr);
	CDynamicColor* const* border = palette->getColors().findValue(CString("Border"));
	ASSERT_TRUE(border != nullptr && *border != nullptr);
	const double authored = (*border)->getAttrDouble("contrast");
	ASSERT_EQ("", zem_test::takeText((*border)->setAttrDouble(CString("contrast"), authored > 0.5 ? 0.1 : 0.9, true)));
	answer();
	ASSERT_NE((*border)->getAttrDouble("contrast"), authored);

	// A step (an extra mouse button) over the one preset lands on it again; the editor stays open.
	ASSERT_EQ("", zem_test::takeText(selector->selectNextItem(1, true)));
	answer();
	deliver();
	EXPECT_DOUBLE_EQ((*border)->getAttrDouble("contrast"), authored);
	EXPECT_EQ(title(*selector), "Default");
	writePicture(*window, 640, 420, "color-presets.png");

	for (const char* button : {"presets.files.save", "presets.files.load"})
	{
		CView* view = zem_test::findViewEndingWith(root, button);
		ASSERT_NE(view, nullptr) << button;
		auto* command = dynamic_cast<CViewCommand*>(view->findObject(CString(".run")));
		ASSERT_NE(command, nullptr) << button;
		EXPECT_EQ(view->findObject(command->getAttrString("run-event-target")), selector) << button;
	}
}

// Seeded mutations of the main store: the selector reads each whole or keeps its names.
TEST_F(CQuickPresetSelector, MutatedStoresReadWholeOrKeepTheNames)
{
	zem::CQuickPresetSelector* selector = keyFilterSelector();
	ASSERT_NE(selector, nullptr);
	const CBuffer<std::uint8_t> good = keyFilterBank({"K0", "K1", "K2"});
	expectMutationsReadWholeOrKeepTheNames(good, "eq-presets", 20261298, [&] { return items(*selector, 0); });
}

} // namespace
} // namespace ZEM_UNITY_ID
