#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/EngineInstanceXml.h"
#include "support/LogCapture.h"
#include "support/XmlTreeLoading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// An engine whose host hooks do nothing.
class CQuietEngine : public zem::CAudioWrapper
{
public:
	void performHostEdit(std::int32_t, double) override {}
	void updateHostProgram(const zem::CUpdateInfo*) override {}
	void beginHostEdit(std::int32_t) override {}
	void endHostEdit(std::int32_t) override {}
};

// Two engines over a small instance template (a master registry over a grouped gain and a preset
// name) with a stand-in graph, in the plug-in's shared tree. The first takes outside state; the
// second receives what the first then saves. Needs an application object, which it makes when
// there is none, for as long as it lives.
class CEngineStateFuzzCheck
{
public:
	CEngineStateFuzzCheck()
	{
		registerXml("EngineStateFuzzInstance.xml", "<core:object>" + engineInstanceTemplate("state-plugin", "") + "</core:object>");
		EXPECT_EQ(takeFirstLine(tree.root->loadXMLData(zem::CString("EngineStateFuzzInstance.xml"), false)), "");
		registerXml("EngineStateFuzzGraph.xml", "<core:object plugin-tag=\"state-plugin\"><audio:modNode name=\"modMain\">"
				+ gainAndPresetNameDefinitions() + "</audio:modNode><audio:modOutput name=\"modOutput\"/></core:object>");
		tree.releasePluginDefinitions();
		zem::CObject* audio = tree.root->findObject(zem::CString("audio"));
		EXPECT_EQ(takeFirstLine(audio->loadXMLData(zem::CString("EngineStateFuzzGraph.xml"), false)), "");
		if (zem::theApplication == nullptr)
		{
			zem::theApplication = zem::zemNew<zem::CApplication>();
			m_ownsApplication = true;
		}
		CLogCapture log;
		for (std::unique_ptr<CQuietEngine>* engine : {&target, &mirror})
		{
			*engine = std::make_unique<CQuietEngine>();
			error = takeFirstLine((*engine)->init());
			if (!error.empty())
				return;
			(*engine)->connectInterface();
		}
		setGain(0, 42);
		setGain(3, 7);
	}
	~CEngineStateFuzzCheck()
	{
		target.reset();
		mirror.reset();
		if (m_ownsApplication)
		{
			zem::zemDelete(zem::theApplication);
			zem::theApplication = nullptr;
		}
	}
	CEngineStateFuzzCheck(const CEngineStateFuzzCheck&) = delete;
	CEngineStateFuzzCheck& operator=(const CEngineStateFuzzCheck&) = delete;

	// A state of the target as the host keeps it (the first byte of fuzz input chooses the form).
	std::vector<std::uint8_t> save(bool preset, bool withHeader)
	{
		zem::CBuffer<std::uint8_t> bytes;
		zem::CErrorChain::logAndRelease(target->saveState(bytes, preset, withHeader));
		return {bytes.data(), bytes.data() + bytes.size()};
	}

	// The bytes after the first (bit 0: bank, bit 1: with the header) as a state of the target.
	// Sound, "" returned: a refusal carries a message and leaves the stored values exactly as
	// they were; an accepted state saves and restores in the mirror to the same values.
	std::string check(const std::uint8_t* data, std::size_t size)
	{
		if (!error.empty())
			return "no engine: " + error;
		if (size == 0)
			return "";
		const bool preset = (data[0] & 1) == 0;
		const bool withHeader = (data[0] & 2) != 0;
		const std::vector<std::uint8_t> before = stored(*target);
		CLogCapture log;
		const std::string refusal = takeFirstLine(target->loadState(data + 1, std::int32_t(size - 1), preset, withHeader));
		if (!refusal.empty())
			return stored(*target) == before ? "" : "a refused state changed the instance: " + refusal;
		const std::vector<std::uint8_t> saved = save(preset, withHeader);
		const std::string restored =
			takeFirstLine(mirror->loadState(saved.data(), std::int32_t(saved.size()), preset, withHeader));
		if (!restored.empty())
			return "a saved state does not restore: " + restored;
		return stored(*mirror) == stored(*target) ? "" : "a saved state restores differently";
	}

	CConverterTree tree;
	std::unique_ptr<CQuietEngine> target;
	std::unique_ptr<CQuietEngine> mirror;
	std::string error;

private:
	// The current values and the whole bank, as the registry records them.
	static std::vector<std::uint8_t> stored(CQuietEngine& engine)
	{
		zem::CWriteSeqBuffer writer;
		zem::CErrorChain::logAndRelease(engine.getMasterRegistry()->acquirePreset(false, -1, -1, writer));
		zem::CErrorChain::logAndRelease(engine.getMasterRegistry()->acquireBank(false, writer));
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(writer.getSize()));
		writer.copyTo(bytes.data());
		return bytes;
	}
	void setGain(std::int32_t group, double value)
	{
		zem::CAudioParam* gain = target->getCollector()->getParam(zem::CString("plugin.modMain.gain"));
		gain->setValue(group, nullptr, nullptr, value);
	}

	bool m_ownsApplication = false;
};

} // namespace zem_test
