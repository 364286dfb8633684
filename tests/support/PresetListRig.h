#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CMainLoop.h"
#include "UI/CDynList.h"
#include "UI/CPresetBankStore.h"
#include "UI/CPresetListItems.h"
#include "UI/CTextView.h"
#include "support/ByteMutation.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/LogCapture.h"
#include "support/ParamControllerTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zem_test {

// The editor ("UserInterface.xml") over a real instance with in-process connectors, headless;
// application data in the test's own folder. The base of the preset list and selector tests.
class CPresetListRig : public ::testing::Test
{
protected:
	using Names = std::vector<std::string>;
	struct BankSpec
	{
		std::string name;
		// Factory preset indices (their values), each stored under the name given.
		std::vector<std::pair<int, std::string>> presets;
	};

	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		freshPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		registerControlTags();
		ASSERT_EQ("", loadEditorTreeOver(root, instance.getInstanceRoot()));
		connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		ASSERT_NE(connector, nullptr);
		ASSERT_EQ("", takeText(factory.loadFromResource(zem::CString("FactoryROM.cbf"))));
		ASSERT_EQ(factory.presets.count(), 14);
	}
	~CPresetListRig() override
	{
		if (root != nullptr)
			root->release();
	}

	// The registry's answers, as the client connector's timer fetches them.
	void answer() { connector->pollBaseData(); }
	// The bridged events (the stores' notices), as the main loop delivers them.
	static void deliver()
	{
		for (int i = 0; i < 100 && zem::CMainLoop::main()->processReady() > 0; ++i)
		{
		}
	}

	// A bank list whose presets carry the values of factory presets under other names.
	zem::CBuffer<std::uint8_t> bankListBytes(const std::vector<BankSpec>& banks) const
	{
		zem::CPresetBankStore store;
		for (const BankSpec& spec : banks)
		{
			zem::CAudioPresetBank* bank = store.banks.addNew();
			bank->name = zem::CString(spec.name.c_str());
			for (const auto& [index, name] : spec.presets)
			{
				zem::CAudioPreset* preset = bank->presets.addNew();
				copyPreset(*factory.presets[index], *preset);
				preset->name = zem::CString(name.c_str());
			}
		}
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::release(store.serialise(out));
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		return bytes;
	}
	static void copyPreset(const zem::CAudioPreset& from, zem::CAudioPreset& to)
	{
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::release(from.save(out));
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		zem::CMemoryReader reader(bytes.data(), bytes.size());
		zem::CErrorChain::release(to.load(reader));
	}
	static void writeStore(zem::CAppData* scope, const char* key, const zem::CBuffer<std::uint8_t>& bytes)
	{
		scope->writeData(zem::CString(key), bytes, nullptr, zem::CPresetBankStore::kTypeCode);
	}

	// The list's items as a popup list fetches them, marked "!" where not available.
	static Names items(zem::CDynList& list, std::int32_t listId)
	{
		list.clearItemStates(listId);
		zem::CStringList texts;
		list.getItems(listId, texts);
		Names out;
		for (std::int32_t i = 0; i < texts.count(); ++i)
			out.push_back((list.isItemUnavailable(listId, i) ? "!" : "") + text(*texts[i]));
		return out;
	}
	// A stored routing value of one group: what a preset made on another routing holds.
	static void setRoutingValue(zem::CAudioPreset& preset, const char* key, const std::vector<double>& values)
	{
		zem::CAudioParamStorage storage;
		storage.reset(1, zem::kParamDataReal, false, false);
		zem::CAudioParamValueBlock block;
		block.elementCount = static_cast<std::int32_t>(values.size());
		block.isReplacing = true;
		block.values = values.data();
		storage.setValues(block);
		zem::CWriteSeqBuffer out;
		zem::CErrorChain::release(out.writeString(zem::CString(key)));
		zem::CErrorChain::release(storage.save(out, -1));
		out.takeData(preset.values.findOrInsert(zem::CString(key))->value);
	}
	// 200 seeded in-place mutations of a stored bank list, each written under the key of the
	// local scope and delivered: the list of item texts `shown` gives must be the first bank's
	// names of a list that reads whole, and stay as it was for one that does not.
	void expectMutationsReadWholeOrKeepTheNames(const zem::CBuffer<std::uint8_t>& good, const char* key, unsigned seed,
		const std::function<Names()>& shown)
	{
		const std::vector<std::uint8_t> original(good.data(), good.data() + good.size());
		std::mt19937 random(seed);
		CLogCapture quiet;
		for (int round = 0; round < 200 && !::testing::Test::HasFailure(); ++round)
		{
			std::vector<std::uint8_t> damaged = original;
			for (unsigned changes = 1 + random() % 3; changes > 0 && !damaged.empty(); --changes)
				mutateInPlace(damaged, random() % damaged.size(), random);
			zem::CBuffer<std::uint8_t> bytes;
			bytes.resize(static_cast<int>(damaged.size()));
			for (std::size_t i = 0; i < damaged.size(); ++i)
				bytes[static_cast<int>(i)] = damaged[i];
			Names expected = shown();
			zem::CPresetBankStore check;
			if (zem::CErrorChain* error = zem::CPresetBankStore::readBanks(bytes.data(), bytes.size(), check.banks))
				zem::CErrorChain::release(error);
			else
			{
				expected.clear();
				if (!check.banks.isEmpty())
					for (const zem::CAudioPreset* preset : check.banks[0]->presets)
						expected.push_back(text(zem::presetDisplayName(preset->name)));
			}
			writeStore(zem::CAppData::getLocalScope(), key, bytes);
			deliver();
			EXPECT_EQ(shown(), expected) << round;
		}
	}
	// The popup list a press opened over that source (its "text-source"); null when none is open.
	zem::CTextView* popupListOf(const zem::CObject& source) const
	{
		zem::CTextView* popup = nullptr;
		std::function<void(zem::CObject*)> search = [&](zem::CObject* object) {
			for (int i = 0; i < object->getChildCount() && popup == nullptr; ++i)
			{
				auto* view = dynamic_cast<zem::CTextView*>(object->getChild(i));
				if (view != nullptr && view->getAttrString("text-source").equals(source.getFullName()))
					popup = view;
				else
					search(object->getChild(i));
			}
		};
		search(root);
		return popup;
	}
	// The instance's preset name (the "preset-name" parameter), which every factory preset sets.
	std::string presetName() const
	{
		zem::CAudioParam* param = instance.param("preset-name");
		zem::CAudioParamLock lock(param, nullptr);
		return text(param->getString(0, 0));
	}
	std::string factoryName(int index) const
	{
		zem::CString id;
		zem::CString name;
		zem::CAudioParamRegistry::splitPresetName(factory.presets[index]->name, id, name);
		return text(name);
	}

	TempFolder tmp;
	CHostRecordingInstance instance;
	zem::CObject* root = nullptr;
	zem::CParamInterfaceClientConnector* connector = nullptr;
	zem::CAudioPresetBank factory;
};

} // namespace zem_test
