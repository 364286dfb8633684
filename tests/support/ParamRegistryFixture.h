/*
 * Sets up a plug-in instance with four preset registries over a small set of test parameters, and
 * makes preset banks for it to load. The fixture first puts the definitions into the shared tree;
 * an instance then creates its parameters and finds those definitions through the name remap.
 * Banks are made by setting values on a temporary instance and storing them as presets, so they
 * match the same definitions. Definitions must therefore be loaded before an instance or a bank is
 * made.
 */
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
#include "support/ParamInstanceBase.h"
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
	// Loaded below "audio", so the remap leads plugin.modMain.gain to audio.modMain.gain, with the
	// range 0 to 100 and default 10. The parameters differ in being storable, persistent or
	// neither, and triode names its own registry, which gives the tests a case of each.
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
	// Has to stay in step with the definitions above: a parameter added there exists in an
	// instance only when its full name is listed here too.
	return {"plugin.modMain.preset-name", "plugin.modMain.instance-name", "plugin.modMain.gain", "plugin.modMain.ratio",
		"plugin.modMain.meter-mode", "plugin.modMain.view-scale", "plugin.modMain.triode", "plugin.modMain.io-params.sidechain",
		"plugin.modMain.io-params.group-names", "plugin.modMain.modKespCompressor.eq-params.mode-name",
		"plugin.modMain.modKespCompressor.eq-params.freq", "plugin.modMain.modKespCompressor.triode-params.mode-name",
		"plugin.modMain.modKespCompressor.triode-params.power"};
}

// One plug-in instance's "plugin" object: environment, collector, undo object and the registries
// of the plug-in's layout (less the UI colours and korrenta ones), with the master's extra
// attributes given by the test (and the routing registry's, when given).
class CRegistryInstance : public CParamInstanceBase
{
public:
	// A failed load leaves error set, the three registry pointers null and the parameters
	// uncreated, so tests check error first.
	explicit CRegistryInstance(
		const std::string& masterAttrs, const std::string& remap = "plugin=audio", const std::string& ioAttrs = "")
	{
		static int made = 0;
		// Starts with a space because it is appended directly to each registry's extra attributes,
		// which needn't end with one.
		const std::string common = " group-names-param=\"plugin.modMain.io-params.group-names\" def-name-remap=\"" + remap
			+ "\" param-undo=\"^interface-base\" param-collector=\"^param-collector\"";
		// The base class looks up "param-registry" as the master and fails the load without it, so
		// that name can't change here alone.
		const std::string registries =
			registryXml("param-registry-io", "plugin.modMain.io-params", "ZMIO", "", "Routing preset", ioAttrs, common)
			+ registryXml("param-registry", "plugin.modMain", "zz99", "plugin.modMain.preset-name", "Master preset",
				"is-master=\"true\" " + masterAttrs, common)
			+ registryXml("param-registry-eq", "plugin.modMain.modKespCompressor.eq-params", "ZMKF",
				"plugin.modMain.modKespCompressor.eq-params.mode-name", "Key filter preset", "", common)
			+ registryXml("param-registry-triode", "plugin.modMain.modKespCompressor.triode-params", "ZMTR",
				"plugin.modMain.modKespCompressor.triode-params.mode-name", "Triode mode preset",
				"is-enumerated=\"true\" is-element-enum=\"true\" store-name=\"triode-presets\"", common);
		// A number in the name keeps the XML of several instances in one process apart.
		if (!load("RegistryInstance" + std::to_string(++made) + ".xml", registries))
			return;
		io = registryNamed("param-registry-io");
		eq = registryNamed("param-registry-eq");
		triode = registryNamed("param-registry-triode");
		// What the graph does: the parameters with their definitions, then claiming.
		for (const char* name : registryTestParamNames())
		{
			// getParam makes the parameter known to the collector, and ensureInfo then finds its
			// definition through the master's remaps, which is why the registries are loaded
			// first.
			zem::CAudioParam* param = collector->getParam(zem::CString(name));
			param->ensureInfo(master->getRemaps(), nullptr, zem::CAudioParamApplyContext{nullptr, nullptr, true});
		}
		// Comes last, once every parameter has its definition.
		collector->enableClaiming();
	}

	double value(const char* shortName, int group = 0) const
	{
		// A group without values gives -1.0. That lies outside the defined ranges of the real
		// parameters except triode, whose minimum is -1.
		const double* values = param(shortName)->currentValues.getGroupValues(group);
		return values != nullptr ? values[0] : -1.0;
	}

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
		// The tree's own definitions make way for the test's, which use the same place below
		// "audio". The audio object itself is still used after this call.
		tree.releasePluginDefinitions();
		static int made = 0;
		const std::string name = "RegistryDefinitions" + std::to_string(++made) + ".xml";
		registerXml(name, std::string("<core:object>") + registryTestDefinitions() + "</core:object>");
		// Loads into the existing audio object, not a new tree, so the wrapper's child modMain
		// ends up at audio.modMain.
		ASSERT_EQ(takeFirstLine(audio->loadXMLData(zem::CString(name.c_str()), false)), "");
	}

	// A bank of presets captured from an instance whose master values are set by each entry.
	static std::vector<std::uint8_t> bankChunk(const char* bankName,
		const std::vector<std::pair<const char*, std::vector<std::pair<const char*, double>>>>& presets)
	{
		// Made without a bank file, so building a bank doesn't need one to exist already.
		CRegistryInstance source("");
		zem::CAudioPresetBank bank;
		bank.name = bankName;
		for (const auto& [presetName, values] : presets)
		{
			// The same instance serves every entry, so a key left out keeps the value of the entry
			// before: after gain 11 and ratio 3, an entry with only gain 22 would still store
			// ratio 3.
			for (const auto& [key, v] : values)
				source.setValue(key, v);
			// A preset's preset-name value is its name's text part.
			zem::CString idPart, textPart;
			zem::CAudioParamRegistry::splitPresetName(zem::CString(presetName), idPart, textPart);
			// Set before storeValues so that the stored preset carries its own name as a value,
			// and not that of the entry before.
			source.param("preset-name")->setString(0, 0, textPart, nullptr, nullptr, zem::CAudioParamApplyContext{});
			zem::CAudioPreset* preset = bank.presets.addNew();
			source.master->storeValues(preset, -1);
			// Assigned after storing, so the full name with its id prefix is what the bank keeps.
			preset->name = presetName;
		}
		zem::CWriteSeqBuffer out;
		// A failed save is reported as a test failure, but the function goes on and returns
		// whatever was written.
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
		// Each preset has its own gain and ratio, so one value tells which is loaded: gain 22 or
		// ratio 4 means the second. None equals the defaults of 10 and 2.
		registerBlob(name, bankChunk("Test bank", {{"zz99:First", {{"gain", 11}, {"ratio", 3}}},
							   {"zz99:Second", {{"gain", 22}, {"ratio", 4}}}, {"zz99:Third", {{"gain", 33}, {"ratio", 5}}}}));
		// Ends with a space so that a test can append further master attributes directly.
		return "file=\"" + name + "\" ";
	}

	// Built anew for each test, as gtest makes a fixture object per test, so definitions changed
	// by one test don't reach the next through this tree.
	CConverterTree tree;
};

} // namespace zem_test
