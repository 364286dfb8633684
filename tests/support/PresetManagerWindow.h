/*
 * Runs the editor over a plug-in instance for each test, drives its preset manager windows through
 * selections, events and renames, and reads back what they show and hold. SetUp has to succeed
 * before openManager, which looks up the main window in the loaded tree. After writeStore a test
 * calls deliver, so that the store's notices get through; answer does the same for the registry's
 * replies. run and rename return the error as text, empty on success.
 */
#pragma once

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CMainLoop.h"
#include "UI/CPresetBankStore.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"
#include "support/PresetBankStoreFuzzCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The preset manager windows of the editor over a real instance, for the tests of the window.
namespace zem_test {

using Names = std::vector<std::string>;

// The key writeStore writes under; storedItem takes its key from the caller instead.
inline constexpr const char* kStore = "shared-banks";

struct BankSpec
{
	std::string name;
	Names presets;
};

// The bytes come from a temporary store's own serialisation, so tests don't spell out the format.
// Preset names go in exactly as given, and no values are set.
inline zem::CBuffer<std::uint8_t> bankListBytes(const std::vector<BankSpec>& banks)
{
	zem::CPresetBankStore store;
	for (const BankSpec& spec : banks)
	{
		zem::CAudioPresetBank* bank = store.banks.addNew();
		bank->name = zem::CString(spec.name.c_str());
		for (const std::string& name : spec.presets)
			bank->presets.addNew()->name = zem::CString(name.c_str());
	}
	return zem_test::serialisedBanks(store);
}

inline Names texts(const zem::CStringList& list)
{
	Names out;
	for (const zem::CString* text : list)
		out.push_back(zem_test::text(*text));
	return out;
}

// The editor ("UserInterface.xml") over the real instance, headless, with the preset manager
// windows opened as its popups; application data in the test's own folder.
class CPresetManagerFixture : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		// Comes before the instance starts and the editor loads, so that both work with the test's
		// own application data.
		zem_test::freshPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::registerControlTags();
		ASSERT_EQ("", zem_test::loadEditorTreeOver(root, instance.getInstanceRoot()));
		connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		ASSERT_NE(connector, nullptr);
	}
	~CPresetManagerFixture() override
	{
		// The tree was loaded over the instance, so it is released here, before the members are
		// destroyed. It is still null when SetUp stopped early.
		if (root != nullptr)
			root->release();
	}

	zem::CPresetManager* openManager(zem::CAttrMap* attrs = nullptr)
	{
		zem::CObject* mainWindow = root->findObject(zem::CString("ui.main-window"));
		zem::CPresetManager* window = nullptr;
		// The counter gives each window its own name, "preset-manager-1", then "preset-manager-2",
		// so one test can open several.
		const zem::CString name = zem::CString("preset-manager-") + zem::CString::fromInt(++opened);
		EXPECT_EQ("", zem_test::takeText(mainWindow->createChild(window, zem::CString("ui:win-preset-manager"), name, true, attrs)));
		return window;
	}
	// The registry's answers, as the client connector's timer fetches them.
	void answer() { connector->pollBaseData(); }
	// The bridged events (the store's notices), as the main loop delivers them.
	static void deliver()
	{
		// Handling an event may queue another, so rounds go on until one processes nothing. The
		// limit of 100 keeps a test from hanging when events keep causing new ones.
		for (int i = 0; i < 100 && zem::CMainLoop::main()->processReady() > 0; ++i)
		{
		}
	}
	static void writeStore(const zem::CBuffer<std::uint8_t>& bytes)
	{
		zem::CAppData::getLocalScope()->writeData(zem::CString(kStore), bytes, nullptr, zem::CPresetBankStore::kTypeCode);
	}
	// The default type code is the one writeStore uses; an item of another type needs its own code
	// passed.
	static zem::CBuffer<std::uint8_t> storedItem(const char* key, std::uint32_t typeCode = zem::CPresetBankStore::kTypeCode)
	{
		zem::CBuffer<std::uint8_t> bytes;
		zem::CAppData::getLocalScope()->readData(zem::CString(key), bytes, typeCode, true);
		return bytes;
	}

	static Names banks(zem::CPresetManager* window) { return texts(window->getBankList()->valueListSource.get()->getValues()); }
	static Names presets(zem::CPresetManager* window)
	{
		// With isNoItems set, the source's values are left out, so an empty list compares equal to
		// no names.
		return window->getPresetList()->isNoItems ? Names{} : texts(window->getPresetList()->valueListSource.get()->getValues());
	}
	// Reads the window's bank store and not its list, so the names come as stored; bank must be a
	// valid index.
	static Names storedPresetNames(zem::CPresetManager* window, int bank)
	{
		Names out;
		for (const zem::CAudioPreset* preset : window->getBankStore().banks[bank]->presets)
			out.push_back(zem_test::text(preset->name));
		return out;
	}
	// A selection change in a list, as a click makes it.
	static void select(zem::CTextView* list, int paragraph)
	{
		// The selection is set before the event is raised, so that handlers find the new
		// paragraph. A failed assertion leaves only this helper, not the test that called it.
		list->wrapper->setSelectedParagraph(paragraph);
		ASSERT_EQ("", zem_test::takeText(list->raiseEvent(zem::CString("selected-paragraph-changed"), false)));
	}
	// value is read only when param is given, and must then be a string as well.
	static std::string run(zem::CPresetManager* window, const char* event, const char* param = nullptr, const char* value = nullptr)
	{
		zem::CAttrMap params;
		if (param != nullptr)
			params.findOrInsertCStr(param)->value.setFromString(zem::CString(value));
		return zem_test::takeText(window->runEvent(zem::CString(event), params));
	}
	// A name typed into a list's edit box and committed.
	static std::string rename(zem::CTextView* list, int paragraph, const char* text)
	{
		// The event goes straight to the list with both the text and the paragraph, so the test
		// needn't open an edit box.
		zem::CAttrMap params;
		params.findOrInsertCStr("text")->value.setFromString(zem::CString(text));
		params.findOrInsertCStr("paragraph-index")->value.setInt(paragraph);
		return zem_test::takeText(list->runEvent(zem::CString("editbox-text-changed"), params));
	}
	static bool isDisabled(zem::CPresetManager* window, const char* button)
	{
		// A button that is missing or isn't a view fails the test and then reads as not disabled.
		auto* view = dynamic_cast<zem::CView*>(window->findObject(zem::CString(".c.") + button));
		EXPECT_NE(view, nullptr) << button;
		return view != nullptr && view->isDisabled();
	}

	// Declared before the instance and so destroyed after it: the folder lasts as long as the
	// instance may use it.
	zem_test::TempFolder tmp;
	zem_test::CHostRecordingInstance instance;
	zem::CObject* root = nullptr;
	zem::CParamInterfaceClientConnector* connector = nullptr;
	int opened = 0;
};

} // namespace zem_test
