#include "Audio/Processes/CModMeterModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/Processes/CMeterLane.h"
#include "Audio/Processes/CModMeter.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>

namespace zem {

namespace {

CAudioVizData* makeMeterPacket(void*)
{
	return zemNew<CAudioVizDataMeter>();
}

// Input for a block whose channel carries no buffer.
const double kSilence[256] = {};

// How long set-up or offline processing waits for the worker to give the statistics back.
constexpr double kLaneWaitSeconds = 10.0;

} // namespace

CModMeterModule::~CModMeterModule()
{
	CMeterLane::release(lane);
	CAudioBufferCache::release(history);
	CAudioBufferCache::release(window);
}

void CModMeterModule::init()
{
	CString fps;
	if (owner != nullptr)
	{
		if (owner->context != nullptr)
			env = owner->context->env;
		vizCollector = env != nullptr ? env->vizCollector : nullptr;
		if (auto* meter = dynamic_cast<CModMeter*>(owner))
		{
			vizEntry = meter->vizEntry;
			analysesOffThread = true;
		}
		if (owner->definition != nullptr)
		{
			fps = owner->definition->getAttrString("fps");
			isDiff = owner->definition->getAttrBool("is-diff");
			isCompression = owner->definition->getAttrBool("is-compression");
			isInverted = owner->definition->getAttrBool("is-inverted");
		}
	}
	initFrameRate(fps);
	stats.isDiff = isDiff;
	stats.isCompression = isCompression;
	stats.isInverted = isInverted;
	ensurePool(poolSizeFor(), makeMeterPacket);
}

void CModMeterModule::regModuleParams()
{
	for (std::int32_t key = kKeyPeakTime; key <= kKeyBiasTime; ++key)
		registerParam(key, params[key]);
	regStatsParams();
}

bool CModMeterModule::timingChanged() const
{
	static constexpr std::int32_t kTimingKeys[] = {kKeyPeakTime, kKeyRmsTime, kKeyBiasTime, kKeyUseBias, kKeyRelease,
		kKeyRmsTime2, kKeyRelease2, kKeyUseTime2, kKeyUseEbu128};
	for (std::int32_t key : kTimingKeys)
		if (params[key].changed != 0)
			return true;
	return false;
}

void CModMeterModule::updateParams()
{
	if (isFirstUpdate || timingChanged())
	{
		findSecondInput();
		isSetUp = true;
		reset();
	}
	if (isFirstUpdate || params[kKeyGain].changed != 0)
		stats.gain = readParam(params[kKeyGain], 1.0);
	if (isFirstUpdate || params[kKeyPeakGain].changed != 0)
		stats.peakGain = readParam(params[kKeyPeakGain], 1.0);
}

void CModMeterModule::findSecondInput()
{
	CAudioChannelSource* found = nullptr;
	if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner); terminal != nullptr && inputCount > 0)
		CAudioProcessTerminalBase::findPortInputs(terminal, &found, inputs, 1, 1);
	if (found == nullptr && inputCount > 0)
		found = inputs[inputCount > 1 ? 1 : 0];
	secondInput = found;
}

void CModMeterModule::reset()
{
	if (!isSetUp)
		return;
	restartFrames();
	setupStats();
}

double* CModMeterModule::ensureBuffer(double* buffer, std::int32_t& capacity, std::int32_t count)
{
	if (buffer != nullptr && capacity >= count)
		return buffer;
	CAudioBufferCache::release(buffer);
	capacity = count;
	return static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(count) * sizeof(double)));
}

void CModMeterModule::setupStats()
{
	CMeterStats::CSetup setup;
	setup.sampleRate = sampleRate;
	setup.subBlockLength = std::max(1, roundToInt32(kSubBlockSeconds * sampleRate));
	const double peakTime = readParam(params[kKeyPeakTime], kUnboundPeakTime);
	setup.historyLength = std::max(1, roundToInt32(peakTime * sampleRate / setup.subBlockLength));
	const bool useTime2 = readSwitch(params[kKeyUseTime2], false);
	const std::int32_t rmsKey = useTime2 ? std::int32_t{kKeyRmsTime2} : std::int32_t{kKeyRmsTime};
	const std::int32_t releaseKey = useTime2 ? std::int32_t{kKeyRelease2} : std::int32_t{kKeyRelease};
	setup.integrationTime = readParam(params[rmsKey], kUnboundRmsTime);
	setup.releaseTime = readParam(params[releaseKey], kUnboundRelease);
	setup.biasTime = readParam(params[kKeyBiasTime], kUnboundBiasTime);
	setup.useBias = readSwitch(params[kKeyUseBias], false);
	setup.useLoudness = readSwitch(params[kKeyUseEbu128], false);
	if (setup.useLoudness)
	{
		// A window of no samples has no loudness: at least one sample.
		setup.windowLength = std::max(1, roundToInt32(setup.integrationTime * sampleRate));
		window = ensureBuffer(window, windowCapacity, setup.windowLength);
		setup.window = window;
	}
	history = ensureBuffer(history, historyCapacity, setup.historyLength);
	setup.history = history;
	stats.setup(setup);
	lastSetup = setup;
	if (lane == nullptr)
		return;
	// The lane starts afresh at this point of its samples; one that cannot take the new set-up
	// (or a restart while its marks are full) is given back, with what it still had in flight.
	if (!fitsLane() || !lane->pushRestart(setup))
	{
		CMeterLane::release(lane);
		lane = nullptr;
	}
}

bool CModMeterModule::analysesInPlace() const
{
	return !analysesOffThread || env == nullptr || env->preparesInPlace.load(std::memory_order_relaxed)
		|| !env->analysesOffThread.load(std::memory_order_relaxed);
}

bool CModMeterModule::fitsLane() const
{
	return !isDiff && !stats.useLoudness && stats.historyLength <= CMeterLane::kHistoryCapacity;
}

void CModMeterModule::process()
{
	// A lane whose worker has ended (the last spectrum gone) runs what it still has here, once.
	if (analysesInPlace() || (lane != nullptr && !CModSpectrumFrame::isWorkerAlive()))
	{
		if (lane != nullptr)
			takeStatsBack(kLaneWaitSeconds);
	}
	else if (lane != nullptr)
		publishFinished();
	else if (isSetUp && fitsLane())
	{
		lane = CMeterLane::acquire();
		if (lane != nullptr)
			lane->adopt(stats);
	}
	// A relink of the graph (another routing, a program's channel groups) replaces the links whose
	// channels the meter reads: the second input is found anew in every block, never kept from one
	// that may be gone.
	if (isSetUp)
		findSecondInput();
	CModStatsModule::process();
	// The block's end, so that the worker runs the kernels over the same pieces as in place (their
	// sums round by the pieces).
	if (lane != nullptr)
		lane->pushBlockEnd();
}

void CModMeterModule::publishFinished()
{
	while (CMeterMark* mark = lane->finishedMark())
	{
		if (mark->packet != nullptr)
		{
			if (vizCollector != nullptr && vizEntry != nullptr)
				vizCollector->publishVizData(vizEntry, mark->packet);
			else
				CAudioVizData::release(mark->packet);
			mark->packet = nullptr;
		}
		lane->freeMark();
	}
}

void CModMeterModule::takeStatsBack(double seconds)
{
	const bool idle = lane->waitIdle(seconds);
	publishFinished();
	if (idle)
	{
		// Everything handed over is done and published: the lane's statistics come home.
		double* own = history;
		const std::int32_t length = std::min(lane->stats.historyLength, historyCapacity);
		stats = lane->stats;
		if (own != nullptr && length > 0)
			std::copy(lane->stats.history, lane->stats.history + length, own);
		stats.history = own;
		stats.window = window;
		lane->hasQueued = false;
	}
	CMeterLane::release(lane);
	lane = nullptr;
}

bool CModMeterModule::finishLane(double seconds)
{
	if (lane == nullptr)
		return true;
	const bool idle = lane->waitIdle(seconds);
	publishFinished();
	return idle;
}

void CModMeterModule::accumulateStats(std::int32_t start, std::int32_t count)
{
	const double* x = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	const double* y = secondInput != nullptr ? secondInput->buffer : nullptr;
	if (lane != nullptr)
	{
		lane->pushSamples(x != nullptr ? x + start : nullptr, count);
		return;
	}
	if (x != nullptr && y != nullptr)
	{
		stats.run(x + start, y + start, count);
		return;
	}
	// A channel without a buffer this block reads as silence.
	while (count > 0)
	{
		const std::int32_t n = std::min<std::int32_t>(count, 256);
		stats.run(x != nullptr ? x + start : kSilence, y != nullptr ? y + start : kSilence, n);
		start += n;
		count -= n;
	}
}

CAudioVizData* CModMeterModule::createVizData()
{
	CAudioVizData* packet = takePacket();
	if (packet == nullptr)
		return nullptr;
	// With a lane the worker fills the values at the frame's mark.
	if (lane == nullptr)
	{
		auto* meter = static_cast<CAudioVizDataMeter*>(packet);
		stats.getValues(meter->level, meter->peak);
	}
	return packet;
}

void CModMeterModule::sendVizData(CAudioVizData* packet)
{
	if (lane == nullptr)
	{
		CModStatsModule::sendVizData(packet);
		return;
	}
	if (!lane->pushFrameEnd(packet, stats.gain, stats.peakGain))
	{
		CAudioVizData::release(packet);
		++droppedFrames;
	}
}

} // namespace zem
