#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioProcessLink.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "support/ErrorText.h"
#include "support/SharedDataScope.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// One real plug-in instance (the "plugin" template and the graph of "SharedData.xml") whose
// main process a test or benchmark drives block by block as the engine does: host channels into
// the graph's input link, the pending parameter changes applied before each block, the output
// sink's channels read back by host channel.
class CCompressorInstance : public zem::CAudioWrapper
{
public:
	using Signal = std::function<double(int channel, std::int64_t frame)>;

	CCompressorInstance()
	{
		initError = takeFirstLine(init());
		// Tests read the displays' packets right after the blocks that made them: the analyses
		// run in the graph (a test or benchmark of the worker turns it back on).
		if (m_env != nullptr)
			m_env->analysesOffThread.store(false);
	}

	// No host here: edits and program changes go nowhere.
	void performHostEdit(std::int32_t, double) override {}
	void updateHostProgram(const zem::CUpdateInfo*) override {}
	void beginHostEdit(std::int32_t) override {}
	void endHostEdit(std::int32_t) override {}

	// Processing starts at this rate with `channels` host channels (ids 0, 1, … of group 0),
	// with one block of silence that is not recorded. With side-chain channels the host's
	// side-chain bus follows the main channels (the signal's channels `channels` and up), named
	// as a host names them, so that the automatic routing places them as keys.
	void start(double rate, int channels, int sidechainChannels = 0)
	{
		m_env->sampleRate = rate;
		const int total = channels + sidechainChannels;
		if (sidechainChannels > 0)
		{
			zem::CStringList mainNames;
			zem::CStringList sideNames;
			for (int c = 0; c < channels; ++c)
				mainNames.add(c == 0 ? "L" : "R");
			for (int c = 0; c < sidechainChannels; ++c)
				sideNames.add(c == 0 ? "L" : "R");
			setHostSpeakerNames(mainNames, sideNames);
		}
		// The host's bus layout, as the adapter reports it: the editors learn the channel count.
		if (setChannelCounts(total, sidechainChannels, channels))
			applyChannelCountChange();
		std::vector<zem::CAudioChannelFormat> format;
		for (int c = 0; c < total; ++c)
			format.push_back(zem::CAudioChannelFormat{c, 0, 0});
		m_inputLink->setFormat(format.data(), total, rate);
		m_channels = total;
		out.assign(static_cast<std::size_t>(total), {});
		m_env->isProcessing.store(true);
		// The graph builds its children, and defines their parameters, in its first block; then
		// the main thread's periodic task serves what that block asked for (the oversampling
		// chains of the mode set before the start), which the second block takes in.
		isRecording = false;
		run([](int, std::int64_t) { return 0.0; }, 64);
		runMainThreadTasks();
		run([](int, std::int64_t) { return 0.0; }, 64);
		isRecording = true;
		m_frame = 0;
	}

	// One block of signal(channel, frame) through the graph, after the block step of the
	// visualisation collector and the pending parameter changes; the output is appended to `out`
	// while recording (reserve it first in tests that count heap calls).
	void run(const Signal& signal, std::int32_t frames)
	{
		runWith(frames, [&](int c, double* buffer) {
			for (std::int32_t i = 0; i < frames; ++i)
				buffer[i] = signal(c, m_frame + i);
		});
	}
	// The same with the block's samples taken from channels[c] + offset.
	void runFrom(const std::vector<std::vector<double>>& channels, std::size_t offset, std::int32_t frames)
	{
		runWith(frames, [&](int c, double* buffer) {
			std::memcpy(buffer, channels[static_cast<std::size_t>(c)].data() + offset, static_cast<std::size_t>(frames) * sizeof(double));
		});
	}
	void runSeconds(const Signal& signal, double seconds, std::int32_t block = 512)
	{
		const auto total = static_cast<std::int64_t>(seconds * m_env->sampleRate + 0.5);
		for (std::int64_t done = 0; done < total; done += block)
			run(signal, static_cast<std::int32_t>(std::min<std::int64_t>(block, total - done)));
	}

	// "plugin.modMain.<name>".
	zem::CAudioParam* param(const std::string& name) const
	{
		return m_collector->getParam(zem::CString(("plugin.modMain." + name).c_str()));
	}
	// A value as the parameter stores it (seconds, fractions, linear gains), not its display text
	// units: attack 0.001 is 1 ms, a gain of +6 dB is 1.995.
	void set(const std::string& name, double value, std::int32_t group = 0)
	{
		param(name)->setValue(group, nullptr, nullptr, value);
	}
	void setElement(const std::string& name, std::int32_t element, double value, std::int32_t group = 0)
	{
		param(name)->setElementValue(group, element, nullptr, nullptr, value);
	}
	// The parameter's current value; -1 when it has none.
	double value(const std::string& name, std::int32_t group = 0, std::int32_t element = 0) const
	{
		zem::CAudioParam* p = param(name);
		zem::CAudioParamLock lock(p, nullptr);
		const double* v = p->currentValues.getElement(group, element);
		return v != nullptr ? *v : -1.0;
	}

	zem::CAudioProcessBase* mainProcess() const { return m_mainProcess; }
	zem::CAudioBufferCache* bufferCache() const { return m_bufferCache; }
	zem::CAudioParamRegistry* masterRegistry() const { return m_masterRegistry; }
	zem::CAudioVizCollector* vizCollector() const { return m_vizCollector; }

	std::string initError;
	bool isRecording = true;
	std::vector<std::vector<double>> out;

private:
	template <typename Fill>
	void runWith(std::int32_t frames, const Fill& fill)
	{
		m_vizCollector->runBlockStep(double(m_frame) / m_env->sampleRate);
		zem::CAudioParamChangeList* list = m_collector->takePendingChanges();
		m_collector->applyPendingChanges(list);
		// Back to the pools the changes came from, as the engine hands them back.
		m_collector->retireChanges(list);
		for (int c = 0; c < m_channels; ++c)
		{
			auto* buffer = static_cast<double*>(m_bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
			fill(c, buffer);
			m_inputLink->channelFor(c)->buffer = buffer;
		}
		m_inputLink->frames = frames;
		m_mainProcess->process();
		m_outputProcess->gatherInputs();
		for (std::int32_t s = 0; s < m_outputProcess->port0->channelCount; ++s)
		{
			const zem::CAudioChannelSource* slot = m_outputProcess->port0->slots[s];
			if (!isRecording || slot->buffer == nullptr || slot->key < 0 || slot->key >= m_channels)
				continue;
			std::vector<double>& channel = out[static_cast<std::size_t>(slot->key)];
			channel.insert(channel.end(), slot->buffer, slot->buffer + frames);
		}
		m_outputProcess->releaseBuffers();
		m_frame += frames;
	}

	int m_channels = 0;
	std::int64_t m_frame = 0;
};

// What an instance needs around it, made without the test framework (benchmarks use it too):
// the plug-in's shared tree (loaded when none is set), application data scopes over an empty
// temporary folder, an application object, and the instance itself, connected as the adapter
// connects it. `error` holds the first line of what failed, empty when all is well.
class CCompressorRig
{
public:
	CCompressorRig()
	{
		if (m_sharedData.error != nullptr)
		{
			error = takeFirstLine(m_sharedData.error);
			m_sharedData.error = nullptr;
		}
		char pattern[] = "/tmp/zem_compressor_XXXXXX";
		if (const char* made = mkdtemp(pattern))
			m_folder = std::string(made) + "/";
		zem::CAppData::createScopes(zem::CString("Tembrix"), zem::CString("Audio Plug-Ins"), zem::CString("Kesp Compressor"));
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			scope->setBaseFolders(zem::CString(), zem::CString((m_folder + "prefs/").c_str()));
		if (zem::theApplication == nullptr)
		{
			zem::theApplication = zem::zemNew<zem::CApplication>();
			m_ownsApplication = true;
		}
		instance = std::make_unique<CCompressorInstance>();
		if (error.empty())
			error = instance->initError;
		// As the adapter does once the instance exists: the registries apply their defaults.
		if (instance->initError.empty())
			instance->connectInterface();
	}
	~CCompressorRig()
	{
		instance.reset();
		if (m_ownsApplication)
		{
			zem::zemDelete(zem::theApplication);
			zem::theApplication = nullptr;
		}
		zem::CAppData::destroyScopes();
		if (!m_folder.empty())
			std::filesystem::remove_all(m_folder);
	}
	CCompressorRig(const CCompressorRig&) = delete;
	CCompressorRig& operator=(const CCompressorRig&) = delete;

private:
	CSharedDataScope m_sharedData;

public:
	std::string error;
	std::unique_ptr<CCompressorInstance> instance;

private:
	std::string m_folder;
	bool m_ownsApplication = false;
};

} // namespace zem_test
