/*
 * Splits each block at display-frame boundaries, so a frame may span several blocks and a block
 * may end several frames. process() hands the pieces to the subclass's accumulateStats(), and at
 * each boundary publish() stamps a packet from createVizData() and sends it on. The frame length,
 * countdown and clock carry over between blocks; restartFrames() has to set them before the first
 * process(), whose loop needs a length above zero to advance.
 */
#include "Audio/Processes/CModStatsModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizQueue.h"
#include "Core/CNumberRounding.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace zem {

CModStatsModule::~CModStatsModule()
{
	if (pool != nullptr)
		pool->detach();
}

// A text that fails to parse still counts as fixed: "abc" pins the rate at 30.
double CModStatsModule::parseFrameRate(const CString& fps, bool* fixed)
{
	*fixed = !fps.isEmpty();
	if (!*fixed)
		return kDefaultFrameRate;
	bool ok = false;
	const double rate = fps.toDouble(&ok);
	return ok && std::isfinite(rate) && rate > 0.0 ? rate : kDefaultFrameRate;
}

std::int32_t CModStatsModule::frameLengthFor(double sampleRate, double rate)
{
	// The negated test also catches NaN.
	if (!(rate > 0.0) || !std::isfinite(rate))
		rate = kDefaultFrameRate;
	std::int32_t length = roundToInt32(sampleRate / rate);
	// 44100 Hz at 60 fps gives 735, which becomes 736.
	if (length % 2 != 0)
		++length;
	return std::max(length, kMinFrameLength);
}

void CModStatsModule::initFrameRate(const CString& fps)
{
	frameRate = parseFrameRate(fps, &hasFixedRate);
	if (!hasFixedRate && env != nullptr)
		frameRate = env->frameRate.load(std::memory_order_relaxed);
	isSetUp = false;
}

std::int32_t CModStatsModule::poolSizeFor() const
{
	const double rate = hasFixedRate ? frameRate : kMaxFrameRate;
	// At 144 fps, 14.4 frames per 100 ms round up to 15, so 60 packets.
	return 4 * std::max(1, static_cast<std::int32_t>(std::ceil(rate * 0.1)));
}

void CModStatsModule::ensurePool(std::int32_t count, CAudioVizData* (*make)(void*))
{
	if (pool == nullptr)
		pool = CAudioVizDataPool::create(count, make, nullptr);
}

void CModStatsModule::regStatsParams()
{
	for (std::int32_t key = kKeyUseBias; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModStatsModule::restartFrames()
{
	frameLength = frameLengthFor(sampleRate, frameRate);
	frameCountdown = frameLength;
	clock = env != nullptr ? env->time : 0.0;
}

void CModStatsModule::process()
{
	std::int32_t left = frames;
	std::int32_t start = 0;
	while (left > 0)
	{
		if (left < frameCountdown)
		{
			accumulateStats(start, left);
			clock += left / sampleRate;
			frameCountdown -= left;
			return;
		}
		const std::int32_t rest = frameCountdown;
		accumulateStats(start, rest);
		clock += rest / sampleRate;
		// Comes before the rate is read again, since the packet's time depends on the length of
		// the frame just ended.
		publish();
		start += rest;
		left -= rest;
		if (!hasFixedRate && env != nullptr)
		{
			frameRate = env->frameRate.load(std::memory_order_relaxed);
			frameLength = frameLengthFor(sampleRate, frameRate);
		}
		frameCountdown = frameLength;
	}
}

void CModStatsModule::publish()
{
	if (vizCollector == nullptr || vizEntry == nullptr)
		return;
	CAudioVizData* packet = createVizData();
	if (packet == nullptr)
	{
		++skippedFrames;
		return;
	}
	packet->channel = channelKey < 0 ? 0 : channelKey;
	packet->group = group;
	packet->element = element;
	// The clock already stands at the frame's end; half a length back is its middle.
	packet->time = clock - frameLength / (2.0 * sampleRate);
	sendVizData(packet);
}

void CModStatsModule::sendVizData(CAudioVizData* packet)
{
	vizCollector->publishVizData(vizEntry, packet);
}

CAudioVizData* CModStatsModule::takePacket()
{
	if (pool == nullptr)
		return nullptr;
	CAudioVizData* packet = pool->take();
	while (packet == nullptr && vizEntry != nullptr && vizEntry->queue != nullptr)
	{
		CAudioVizData* oldest = vizEntry->queue->takeOldest();
		if (oldest == nullptr)
			break;
		// Released before the pool is asked again; while the pool stays empty, the next oldest
		// packet is given up too.
		CAudioVizData::release(oldest);
		packet = pool->take();
	}
	return packet;
}

} // namespace zem
