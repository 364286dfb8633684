#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessBase.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zem_test {

// A node without inputs whose channels carry value(channel, frame) of a running frame counter,
// handed to every output link by reference.
class CSignalSource : public zem::CAudioProcessBase
{
public:
	using Signal = std::function<double(int channel, std::int64_t frame)>;

	CSignalSource(zem::CAudioBufferCache* cache, std::vector<zem::CAudioChannelFormat> format, double rate, Signal signal)
		: m_signal(std::move(signal))
	{
		bufferCache = cache;
		outputSampleRate = rate;
		setFormat(format);
	}

	void setFormat(const std::vector<zem::CAudioChannelFormat>& format)
	{
		outputChannelCount = static_cast<std::int32_t>(format.size());
		for (std::size_t i = 0; i < format.size(); ++i)
			outputFormat[i] = format[i];
		updateOutputLinks();
	}

	// One block of frames.
	void run(std::int32_t frames)
	{
		handed.resize(static_cast<std::size_t>(outputChannelCount));
		for (std::int32_t c = 0; c < outputChannelCount; ++c)
		{
			auto* buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
			for (std::int32_t i = 0; i < frames; ++i)
				buffer[i] = m_signal(c, m_frame + i);
			handed[static_cast<std::size_t>(c)] = buffer;
			handOut(outputFormat[c].id, buffer, frames);
		}
		m_frame += frames;
	}

	// The buffer goes to every route's link; the source's own reference goes with the last.
	void handOut(std::int32_t id, double* buffer, std::int32_t frames)
	{
		const int routes = outputRoutes.count();
		zem::CAudioBufferCache::header(buffer)->referenceCount += routes > 0 ? routes - 1 : 0;
		for (int r = 0; r < routes; ++r)
		{
			if (zem::CAudioChannelSource* channel = outputLinks[r]->channelFor(id))
				channel->buffer = buffer;
			outputLinks[r]->frames = frames;
		}
		if (routes == 0)
			zem::CAudioBufferCache::release(buffer);
	}

	// The buffer of each channel in the last block (compare only: it may be released).
	std::vector<const double*> handed;

private:
	Signal m_signal;
	std::int64_t m_frame = 0;
};

// A node that gathers its inputs and keeps a copy of its port-0 channels, then releases them.
class CRecordingSink : public zem::CAudioProcessBase
{
public:
	explicit CRecordingSink(zem::CAudioBufferCache* cache) { bufferCache = cache; }

	void process() override
	{
		gatherInputs();
		lastBuffers.resize(static_cast<std::size_t>(port0->channelCount));
		ids.resize(static_cast<std::size_t>(port0->channelCount));
		for (std::int32_t c = 0; c < port0->channelCount; ++c)
		{
			lastBuffers[c] = port0->slots[c]->buffer;
			ids[c] = {port0->slots[c]->key, port0->slots[c]->group};
		}
		if (isRecording)
		{
			channels.resize(static_cast<std::size_t>(port0->channelCount));
			for (std::int32_t c = 0; c < port0->channelCount; ++c)
			{
				const double* buffer = port0->slots[c]->buffer;
				if (buffer != nullptr)
					channels[c].insert(channels[c].end(), buffer, buffer + blockFrames);
			}
		}
		releaseBuffers();
	}
	void update() override
	{
		++updates;
		sawRelinked = relinked;
	}

	bool isRecording = true;
	std::vector<std::vector<double>> channels;
	// The last block's port-0 buffers (compare only) and channel (key, group) pairs.
	std::vector<const double*> lastBuffers;
	std::vector<std::pair<int, int>> ids;
	int updates = 0;
	bool sawRelinked = false;
};

} // namespace zem_test
