#pragma once

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/ErrorText.h"
#include "support/ResourceBlobs.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zem_test {

// Parameter definitions below "audio.modMain" of the shared tree, as an instance's registries
// find them through "plugin=audio".
inline const char* registryTestDefinitions()
{
	return R"(<core:object name="modMain">
	<audio:param name="preset-name" element-size="1" data-type="string" is-storable="true" converter="shared::audio.paramcvt.text" def-values="Default"/>
	<audio:param name="instance-name" element-size="1" data-type="string" is-persistent="true" converter="shared::audio.paramcvt.text" def-values=""/>
	<audio:param name="gain" element-size="1" is-storable="true" converter="shared::audio.paramcvt.real" min-values="0" max-values="100" def-values="10"/>
	<audio:param name="ratio" element-size="1" is-storable="true" converter="shared::audio.paramcvt.real" min-values="1" max-values="20" def-values="2"/>
	<audio:param name="meter-mode" element-size="1" is-persistent="true" converter="shared::audio.paramcvt.real" min-values="0" max-values="3" def-values="1"/>
	<audio:param name="triode" element-size="1" param-registry="plugin.param-registry-triode" converter="shared::audio.paramcvt.real" min-values="-1" max-values="20" def-values="0"/>
	<audio:param name="view-scale" element-size="1" converter="shared::audio.paramcvt.real" min-values="0" max-values="3" def-values="1"/>
	<core:object name="io-params">
		<audio:param name="sidechain" element-size="1" is-storable="true" converter="shared::audio.paramcvt.real" min-values="0" max-values="3" def-values="0"/>
		<audio:param name="group-names" element-size="1" data-type="string" converter="shared::audio.paramcvt.text" def-values="1"/>
	</core:object>
	<core:object name="modKespCompressor">
		<core:object name="eq-params">
			<audio:param name="mode-name" element-size="1" data-type="string" is-storable="true" converter="shared::audio.paramcvt.text" def-values="Flat"/>
			<audio:param name="freq" element-size="1" is-storable="true" converter="shared::audio.paramcvt.real" min-values="20" max-values="20000" def-values="1000"/>
		</core:object>
		<core:object name="triode-params">
			<audio:param name="mode-name" element-size="1" data-type="string" converter="shared::audio.paramcvt.text" def-values=""/>
			<audio:param name="power" element-size="1" is-storable="true" converter="shared::audio.paramcvt.real" min-values="0" max-values="1" def-values="0.5"/>
		</core:object>
	</core:object>
</core:object>)";
}

// The full names the graph would create in every instance.
inline std::vector<const char*> registryTestParamNames()
{
	return {"plugin.modMain.preset-name", "plugin.modMain.instance-name", "plugin.modMain.gain", "plugin.modMain.ratio",
		"plugin.modMain.meter-mode", "plugin.modMain.view-scale", "plugin.modMain.triode", "plugin.modMain.io-params.sidechain",
		"plugin.modMain.io-params.group-names", "plugin.modMain.modKespCompressor.eq-params.mode-name",
		"plugin.modMain.modKespCompressor.eq-params.freq", "plugin.modMain.modKespCompressor.triode-params.mode-name",
		"plugin.modMain.modKespCompressor.triode-params.power"};
}

// One plug-in instance's "plugin" object: environment, collector, undo object and the registries
// of the plug-in's layout (less the UI colours and korrenta ones), with the master's extra
// attributes given by the test.
class CRegistryInstance
{
public:
	explicit CRegistryInstance(const std::string& masterAttrs, const std::string& remap = "plugin=audio")
	{
		static int made = 0;
		const std::string common = " group-names-param=\"plugin.modMain.io-params.group-names\" def-name-remap=\"" + remap
			+ "\" param-undo=\"^interface-base\" param-collector=\"^param-collector\"";
		const std::string xml = "<core:object><core:object name=\"plugin\">"
								"<audio:audio-env name=\"env\"/>"
								"<audio:param-collector name=\"param-collector\" env=\"^env\"/>"
								"<other:param-interface-base-connector-uni name=\"interface-base-connector\"/>"
								"<audio:viz-collector name=\"viz-collector\" env=\"^env\" param-collector=\"^param-collector\"/>"
								"<audio:interface-base name=\"interface-base\" undo-count-max=\"50\" base-connector=\"^interface-base-connector\" "
								"param-collector=\"^param-collector\" viz-collector=\"^viz-collector\"/>"
								"<audio:param-registry name=\"param-registry-io\" hierarchy=\"plugin.modMain.io-params\" id=\"ZMIO\" preset-naming=\"Routing preset\""
			+ common
			+ "/>"
			  "<audio:param-registry name=\"param-registry\" hierarchy=\"plugin.modMain\" id=\"zz99\" "
			  "preset-name-param=\"plugin.modMain.preset-name\" preset-naming=\"Master preset\" is-master=\"true\" "
			+ masterAttrs + common
			+ "/>"
			  "<audio:param-registry name=\"param-registry-eq\" hierarchy=\"plugin.modMain.modKespCompressor.eq-params\" id=\"ZMKF\" "
			  "preset-name-param=\"plugin.modMain.modKespCompressor.eq-params.mode-name\" preset-naming=\"Key filter preset\""
			+ common
			+ "/>"
			  "<audio:param-registry name=\"param-registry-triode\" hierarchy=\"plugin.modMain.modKespCompressor.triode-params\" id=\"ZMTR\" "
			  "preset-name-param=\"plugin.modMain.modKespCompressor.triode-params.mode-name\" preset-naming=\"Triode mode preset\" "
			  "is-enumerated=\"true\" is-element-enum=\"true\" store-name=\"triode-presets\""
			+ common + "/></core:object></core:object>";
		root = loadTree("RegistryInstance" + std::to_string(++made) + ".xml", xml, error);
		if (!error.empty())
			return;
		collector = dynamic_cast<zem::CAudioParamCollector*>(root->findObject(zem::CString("plugin.param-collector")));
		undo = dynamic_cast<zem::CAudioParamUndo*>(root->findObject(zem::CString("plugin.interface-base")));
		master = dynamic_cast<zem::CAudioParamRegistry*>(root->findObject(zem::CString("plugin.param-registry")));
		io = dynamic_cast<zem::CAudioParamRegistry*>(root->findObject(zem::CString("plugin.param-registry-io")));
		eq = dynamic_cast<zem::CAudioParamRegistry*>(root->findObject(zem::CString("plugin.param-registry-eq")));
		triode = dynamic_cast<zem::CAudioParamRegistry*>(root->findObject(zem::CString("plugin.param-registry-triode")));
		if (undo == nullptr || collector == nullptr || master == nullptr)
		{
			error = "instance objects missing";
			return;
		}
		undo->setCollector(collector);
		// What the graph does: the parameters with their definitions, then claiming.
		for (const char* name : registryTestParamNames())
		{
			zem::CAudioParam* param = collector->getParam(zem::CString(name));
			param->ensureInfo(master->getRemaps(), nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		}
		collector->enableClaiming();
	}
	~CRegistryInstance()
	{
		if (collector != nullptr)
		{
			zem::CAudioParamChangeList* pending = collector->takePendingChanges();
			zem::freeParamChangeList(pending);
		}
		if (root != nullptr)
			root->release();
	}
	CRegistryInstance(const CRegistryInstance&) = delete;
	CRegistryInstance& operator=(const CRegistryInstance&) = delete;

	// The audio thread's step at each block: the pending changes reach the processing copies.
	void handOver() const
	{
		zem::CAudioParamChangeList* list = collector->takePendingChanges();
		collector->applyPendingChanges(list);
		zem::freeParamChangeList(list);
	}
	zem::CAudioParam* param(const char* shortName) const
	{
		return collector->getParam(zem::CString("plugin.modMain.") + shortName);
	}
	double value(const char* shortName, int group = 0) const
	{
		const double* values = param(shortName)->currentValues.getGroupValues(group);
		return values != nullptr ? values[0] : -1.0;
	}
	std::string textOf(const char* shortName) const { return text(param(shortName)->getString(0, 0)); }
	void setValue(const char* shortName, double v, zem::CAudioParamUndoData* step = nullptr) const
	{
		zem::CAudioParam* target = param(shortName);
		zem::CAudioParamLock lock(target, nullptr);
		zem::CAudioParamValueBlock block;
		target->currentValues.setBlockFormat(block);
		block.group = 0;
		block.elementCount = 1;
		block.isReplacing = true;
		block.values = &v;
		block.dataSet = &target->currentValues.dataSet;
		target->setValues(block, &lock, zem::CAudioParamApplyContext{step, nullptr, false});
	}
	// A user edit recorded as one undo step.
	void editValue(const char* shortName, double v, const char* label = "Edit") const
	{
		auto* step = zem::zemNew<zem::CAudioParamUndoData>();
		step->label = label;
		setValue(shortName, v, step);
		undo->addEntry(step);
	}
	std::vector<std::string> history() const
	{
		zem::CStringList labels;
		std::int32_t position = 0;
		undo->getHistory(labels, position);
		std::vector<std::string> result;
		for (int i = 1; i <= position; ++i)
			result.push_back(text(*labels[i]));
		return result;
	}

	std::string error;
	zem::CObject* root = nullptr;
	zem::CAudioParamCollector* collector = nullptr;
	zem::CAudioParamUndo* undo = nullptr;
	zem::CAudioParamRegistry* master = nullptr;
	zem::CAudioParamRegistry* io = nullptr;
	zem::CAudioParamRegistry* eq = nullptr;
	zem::CAudioParamRegistry* triode = nullptr;
};

// The shared tree with the definitions above.
class CParamRegistryFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		zem::CObject* audio = tree.root->findObject(zem::CString("audio"));
		ASSERT_NE(audio, nullptr);
		static int made = 0;
		const std::string name = "RegistryDefinitions" + std::to_string(++made) + ".xml";
		registerXml(name, std::string("<core:object>") + registryTestDefinitions() + "</core:object>");
		ASSERT_EQ(takeFirstLine(audio->loadXMLData(zem::CString(name.c_str()), false)), "");
	}

	// A bank of presets captured from an instance whose master values are set by each entry.
	static std::vector<std::uint8_t> bankChunk(const char* bankName,
		const std::vector<std::pair<const char*, std::vector<std::pair<const char*, double>>>>& presets)
	{
		CRegistryInstance source("");
		zem::CAudioPresetBank bank;
		bank.name = bankName;
		for (const auto& [presetName, values] : presets)
		{
			for (const auto& [key, v] : values)
				source.setValue(key, v);
			// A preset's preset-name value is its name's text part.
			zem::CString idPart, textPart;
			zem::CAudioParamRegistry::splitPresetName(zem::CString(presetName), idPart, textPart);
			source.param("preset-name")->setString(0, 0, textPart, nullptr, nullptr, zem::CAudioParamApplyContext{});
			zem::CAudioPreset* preset = bank.presets.addNew();
			source.master->storeValues(preset, -1);
			preset->name = presetName;
		}
		zem::CWriteSeqBuffer out;
		EXPECT_EQ(bank.saveChunk(out), nullptr);
		zem::CBuffer<std::uint8_t> bytes;
		out.takeData(bytes);
		return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
	}

	// Registers a three-preset bank under a fresh name; returns the master's "file" attribute.
	static std::string threePresetBank()
	{
		static int made = 0;
		const std::string name = "RegistryTestBank" + std::to_string(++made) + ".cbf";
		registerBlob(name, bankChunk("Test bank", {{"zz99:First", {{"gain", 11}, {"ratio", 3}}},
							   {"zz99:Second", {{"gain", 22}, {"ratio", 4}}}, {"zz99:Third", {{"gain", 33}, {"ratio", 5}}}}));
		return "file=\"" + name + "\" ";
	}

	CConverterTree tree;
};

} // namespace zem_test
