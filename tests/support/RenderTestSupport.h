#pragma once

// Files and plug-ins for kesp-render's tests: planar samples written and read through the
// framework's audio file object, the stand-in engine installed for in-process instances, and a
// stream that collects what the tool prints.
#include "Audio/VST/CVSTEngine.h"
#include "CStandInEngine.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zem_test {

using CPlanarSamples = std::vector<std::vector<double>>;

inline std::string renderErrorText(zem::CErrorChain* chain)
{
	zem::CString text;
	zem::takeErrorText(text, &chain);
	return text.toNarrow().c_str();
}

// A 64-bit float WAV file (exact for any double).
inline std::string writeTestWave(const std::string& path, const CPlanarSamples& samples, double rate = 48000.0)
{
	zem::CWaveFile file;
	file.isFloat = true;
	file.physicalBitDepth = file.realBitDepth = 64;
	file.channelCount = static_cast<int>(samples.size());
	file.blockAlign = file.channelCount * 8;
	file.sampleRate = rate;
	std::vector<const double*> channels;
	for (const auto& channel : samples)
		channels.push_back(channel.data());
	zem::CErrorChain* error = file.create(zem::CString(path.c_str()));
	if (error == nullptr)
		error = file.writeSamples(channels.data(), static_cast<int>(samples[0].size()));
	if (error == nullptr)
		error = file.finishFile();
	return renderErrorText(error);
}

inline CPlanarSamples readTestWave(const std::string& path, double* rate = nullptr)
{
	zem::CWaveFile file;
	if (zem::CErrorChain* error = file.open(zem::CString(path.c_str())))
	{
		ADD_FAILURE() << renderErrorText(error);
		return {};
	}
	if (rate != nullptr)
		*rate = file.sampleRate;
	CPlanarSamples samples(static_cast<std::size_t>(file.channelCount), std::vector<double>(static_cast<std::size_t>(file.sampleCount)));
	std::vector<double*> channels;
	for (auto& channel : samples)
		channels.push_back(channel.data());
	int delivered = 0;
	if (zem::CErrorChain* error = file.readSamples(channels.data(), static_cast<int>(file.sampleCount), delivered))
		ADD_FAILURE() << renderErrorText(error);
	return samples;
}

// The stand-in engine behind adapters made in this process, for the scope's life.
class StandInEngineScope
{
public:
	StandInEngineScope() : m_previous(zem::vstEngineFactory()) { zem::setVSTEngineFactory(&CStandInEngine::create); }
	~StandInEngineScope() { zem::setVSTEngineFactory(m_previous); }
	StandInEngineScope(const StandInEngineScope&) = delete;
	StandInEngineScope& operator=(const StandInEngineScope&) = delete;

private:
	zem::CVSTEngineFactory m_previous;
};

// A FILE* whose text the test reads back.
class CapturedStream
{
public:
	CapturedStream() : m_stream(open_memstream(&m_buffer, &m_size)) {}
	~CapturedStream()
	{
		std::fclose(m_stream);
		std::free(m_buffer);
	}
	CapturedStream(const CapturedStream&) = delete;
	CapturedStream& operator=(const CapturedStream&) = delete;

	std::FILE* stream() { return m_stream; }
	std::string text()
	{
		std::fflush(m_stream);
		return std::string(m_buffer, m_size);
	}

private:
	char* m_buffer = nullptr;
	std::size_t m_size = 0;
	std::FILE* m_stream;
};

} // namespace zem_test
