#pragma once

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/ErrorText.h"
#include "support/ParamInstanceBase.h"
#include "support/TempFolder.h"
#include "support/XmlTreeLoading.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

using PresetBytes = std::vector<std::uint8_t>;

// The application data scopes over an empty temporary folder: nothing stored, so every item
// reads as its embedded default. Lives as long as the scopes are needed.
class CEmptyAppData
{
public:
	CEmptyAppData()
	{
		zem::CAppData::createScopes(zem::CString("Tembrix"), zem::CString("Audio Plug-Ins"), zem::CString("Kesp Compressor"));
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			scope->setBaseFolders(zem::CString(), m_folder.string("prefs/"));
	}
	~CEmptyAppData() { zem::CAppData::destroyScopes(); }
	CEmptyAppData(const CEmptyAppData&) = delete;
	CEmptyAppData& operator=(const CEmptyAppData&) = delete;

private:
	TempFolder m_folder;
};

// One plug-in instance's parameters over the real shared definitions: the collector, the undo
// object and the six registries of the plug-in, with every parameter defined under
// "audio.modMain" created as the graph creates them, then claiming enabled (which applies the
// default program). Needs the shared tree (CConverterTree) and, for the enumerated lists, the
// application data scopes.
class CPluginPresetInstance : public CParamInstanceBase
{
public:
	CPluginPresetInstance()
	{
		static int made = 0;
		const std::string common = " group-names-param=\"plugin.modMain.io-params.group-names\" def-name-remap=\"plugin=audio\""
								   " param-undo=\"^interface-base\" param-collector=\"^param-collector\"";
		const std::string registries =
			registryXml("param-registry-io", "plugin.modMain.io-params", "ZMIO", "", "Routing preset", "", common)
			+ registryXml("param-registry", "plugin.modMain", "zz99", "plugin.modMain.preset-name", "Master preset",
				"is-master=\"true\" file=\"FactoryROM.cbf\"", common)
			+ registryXml("param-registry-uicolor", "plugin.modMain.uicolor-params", "ZMUS",
				"plugin.modMain.uicolor-params.mode-name", "UI color preset", "is-global-param-storable=\"true\"", common)
			+ registryXml("param-registry-eq", "plugin.modMain.modKespCompressor.eq-params", "ZMKF",
				"plugin.modMain.modKespCompressor.eq-params.mode-name", "Key filter preset", "", common)
			+ registryXml("param-registry-triode", "plugin.modMain.modKespCompressor.triode-params", "ZMTR",
				"plugin.modMain.modKespCompressor.triode-params.mode-name", "Triode mode preset",
				"is-enumerated=\"true\" is-element-enum=\"true\" store-name=\"triode-presets\"", common)
			+ registryXml("param-registry-korrenta", "plugin.modMain.modKespCompressor.korrenta-params", "ZMKR",
				"plugin.modMain.modKespCompressor.korrenta-params.mode-name", "Korrenta mode preset",
				"is-enumerated=\"true\" store-name=\"korrenta-presets\"", common);
		if (!load("PluginPresetInstance" + std::to_string(++made) + ".xml", registries))
			return;
		triode = registryNamed("param-registry-triode");
		korrenta = registryNamed("param-registry-korrenta");
		zem::CObject* definitions = zem::CObject::sharedObject()->findObject(zem::CString("audio.modMain"));
		if (triode == nullptr || korrenta == nullptr || definitions == nullptr)
		{
			error = "enumerated registries or definitions missing";
			return;
		}
		createParams(definitions);
		collector->enableClaiming();
	}

	double value(const std::string& shortName, int group = 0, int element = 0) const
	{
		zem::CAudioParam* p = param(shortName);
		zem::CAudioParamLock lock(p, nullptr);
		const double* v = p->currentValues.getElement(group, element);
		return v != nullptr ? *v : -1.0;
	}

	// The master's current program as a preset record; fails the test on an error.
	PresetBytes acquire(bool fromFactory = false, int index = -1) const
	{
		zem::CWriteSeqBuffer out;
		EXPECT_EQ(takeFirstLine(master->acquirePreset(fromFactory, index, -1, out)), "");
		return take(out);
	}
	PresetBytes acquireBank(bool fromFactory = false) const
	{
		zem::CWriteSeqBuffer out;
		EXPECT_EQ(takeFirstLine(master->acquireBank(fromFactory, out)), "");
		return take(out);
	}
	// The first line of the error, "" on success.
	std::string activate(const PresetBytes& bytes, bool includePersistent = true) const
	{
		zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		return takeFirstLine(master->activatePreset(reader, includePersistent, -1));
	}
	std::string activateBank(const PresetBytes& bytes) const
	{
		zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		return takeFirstLine(master->activateBank(reader, true));
	}

	zem::CAudioParamRegistry* triode = nullptr;
	zem::CAudioParamRegistry* korrenta = nullptr;

private:
	static PresetBytes take(zem::CWriteSeqBuffer& out)
	{
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		return PresetBytes(bytes.data(), bytes.data() + bytes.size());
	}
	// "audio.modMain.x" is created as "plugin.modMain.x".
	void createParams(zem::CObject* object)
	{
		for (int i = 0; i < object->getChildCount(); ++i)
		{
			zem::CObject* child = object->getChild(i);
			if (dynamic_cast<zem::CAudioParamDef*>(child) == nullptr)
			{
				createParams(child);
				continue;
			}
			const zem::CString& full = child->getFullName();
			zem::CAudioParam* param = collector->getParam(zem::CString("plugin") + full.substring(5));
			param->ensureInfo(master->getRemaps(), nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		}
	}
};

} // namespace zem_test
