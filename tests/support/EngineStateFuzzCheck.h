#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ConverterTree.h"
#include "support/EngineInstanceXml.h"
#include "support/LogCapture.h"
#include "support/ResourceBlobs.h"
#include "support/XmlTreeLoading.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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
// name, with a factory bank of several programs, so that a state's program bank changes what is
// stored) with a stand-in graph, in the plug-in's shared tree. The first takes outside state; the
// second receives what the first then saves. Needs an application object, which it makes when
// there is none, for as long as it lives.
class CEngineStateFuzzCheck
{
public:
	// The form bits of the first input byte.
	static constexpr std::uint8_t kBank = 1;
	static constexpr std::uint8_t kHeader = 2;
	// The rest is the inflated record, which the check compresses into the form's block.
	static constexpr std::uint8_t kRecord = 4;

	CEngineStateFuzzCheck()
	{
		registerXml("EngineStateFuzzInstance.xml", "<core:object>"
				+ engineInstanceTemplate("state-plugin", "", "file=\"" + std::string(kProgramsResource) + "\"") + "</core:object>");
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
		if (zem::CResourceReader::findResource(zem::CString(kProgramsResource)) == nullptr)
			registerPrograms();
		for (std::unique_ptr<CQuietEngine>* engine : {&target, &mirror})
			if (!makeEngine(*engine))
				return;
		setGain(*target, 0, 42);
		setGain(*target, 3, 7);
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

	// The inflated record of a state of the target, as a fuzz input with kRecord set holds it.
	std::vector<std::uint8_t> record(bool preset)
	{
		const std::vector<std::uint8_t> saved = save(preset, false);
		zem::CMemoryReader reader(saved.data(), std::int32_t(saved.size()));
		zem::CBuffer<std::uint8_t> bytes;
		zem::CErrorChain::logAndRelease(reader.readCompressedData(bytes, blockId(preset)));
		return {bytes.data(), bytes.data() + bytes.size()};
	}

	// The bytes after the first (kBank, kHeader, kRecord) as a state of the target. Sound, ""
	// returned: the instance keeps its set of parameters; a refusal carries a message and leaves
	// the stored values exactly as they were; an accepted state saves and restores in the mirror
	// to the same values.
	std::string check(const std::uint8_t* data, std::size_t size)
	{
		if (!error.empty())
			return "no engine: " + error;
		if (size == 0)
			return "";
		const bool preset = (data[0] & kBank) == 0;
		const bool withHeader = (data[0] & kHeader) != 0;
		const std::vector<std::uint8_t> state =
			(data[0] & kRecord) != 0 ? compressed(data + 1, size - 1, preset, withHeader) : std::vector<std::uint8_t>(data + 1, data + size);
		const std::vector<std::uint8_t> before = stored(*target);
		const std::vector<std::string> names = paramNames(*target);
		CLogCapture log;
		const std::string refusal = takeFirstLine(target->loadState(state.data(), std::int32_t(state.size()), preset, withHeader));
		if (paramNames(*target) != names)
			return "a state changed the set of parameters";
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
	static constexpr const char* kProgramsResource = "EngineStateFuzzPrograms.cbf";
	static constexpr std::int32_t kPrograms = 4;

	static std::uint32_t blockId(bool preset) { return preset ? zem::CAudioPreset::kChunkId : zem::CAudioPresetBank::kChunkId; }
	// The record compressed into the form's block, after a zero header when the form has one.
	static std::vector<std::uint8_t> compressed(const std::uint8_t* data, std::size_t size, bool preset, bool withHeader)
	{
		zem::CBuffer<std::uint8_t> record;
		record.resize(std::int32_t(size));
		if (size > 0)
			std::memcpy(record.data(), data, size);
		zem::CWriteSeqBuffer writer;
		if (withHeader)
		{
			const std::uint8_t header[zem::CAudioWrapper::kStateHeaderBytes] = {};
			zem::CErrorChain::logAndRelease(writer.write(header, sizeof(header)));
		}
		zem::CErrorChain::logAndRelease(writer.writeCompressedData(record, blockId(preset)));
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(writer.getSize()));
		writer.copyTo(bytes.data());
		return bytes;
	}
	bool makeEngine(std::unique_ptr<CQuietEngine>& engine)
	{
		engine = std::make_unique<CQuietEngine>();
		error = takeFirstLine(engine->init());
		if (!error.empty())
			return false;
		engine->connectInterface();
		return true;
	}
	// The factory bank the engines copy their programs from, each program another gain, made
	// from what an engine without it captures (its load fails first, logged).
	void registerPrograms()
	{
		std::unique_ptr<CQuietEngine> maker;
		if (!makeEngine(maker))
			return;
		zem::CAudioPresetBank bank;
		for (std::int32_t i = 0; i < kPrograms; ++i)
		{
			setGain(*maker, 0, 20.0 + 15.0 * i);
			setGain(*maker, 2, 5.0 * i);
			zem::CWriteSeqBuffer writer;
			zem::CErrorChain::logAndRelease(maker->getMasterRegistry()->acquirePreset(false, -1, -1, writer));
			std::vector<std::uint8_t> captured(static_cast<std::size_t>(writer.getSize()));
			writer.copyTo(captured.data());
			zem::CMemoryReader reader(captured.data(), std::int32_t(captured.size()));
			zem::CAudioPreset* program = bank.presets.addNew();
			zem::CErrorChain::logAndRelease(program->load(reader));
			program->name = zem::CString("zz99:Program ") + zem::CString::fromInt(i + 1);
		}
		zem::CWriteSeqBuffer chunk;
		zem::CErrorChain::logAndRelease(bank.saveChunk(chunk));
		std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk.getSize()));
		chunk.copyTo(bytes.data());
		registerBlob(kProgramsResource, bytes);
	}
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
	static std::vector<std::string> paramNames(CQuietEngine& engine)
	{
		zem::CStringList names;
		engine.getCollector()->getParamNames(names);
		std::vector<std::string> result;
		for (int i = 0; i < names.count(); ++i)
			result.push_back(text(*names[i]));
		return result;
	}
	static void setGain(CQuietEngine& engine, std::int32_t group, double value)
	{
		zem::CAudioParam* gain = engine.getCollector()->getParam(zem::CString("plugin.modMain.gain"));
		gain->setValue(group, nullptr, nullptr, value);
	}

	bool m_ownsApplication = false;
};

} // namespace zem_test
