// Host conditions mirrored into parameters: tempo, recording, offline rendering with the
// oversampling choice it implies, and the latency warning.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioThreadScope.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"

#include <algorithm>

namespace zem {

namespace {

// Offline rendering oversamples more at low rates and less at high ones.
constexpr double kLowRateLimit = 72000.0;
constexpr double kHighRateLimit = 144000.0;
constexpr std::int32_t kMaxOversamplingLevel = 3;

void setSingleValue(CAudioParam* param, double value)
{
	if (param != nullptr)
		param->setValue(0, nullptr, nullptr, value);
}

// The user's offline level ("oversampling-level", product group scope, default 1).
std::int32_t readOversamplingLevel()
{
	CAppData* group = CAppData::getGroupScope();
	if (group == nullptr)
		return 1;
	bool ok = false;
	const std::int32_t level = loadAppDataString(*group, CString("oversampling-level"), CString("1")).toInt(1, &ok);
	return ok ? level : 1;
}

bool readForceAutoOversampling()
{
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr)
		return false;
	return parseBoolString(loadAppDataString(*local, CString("force-auto-oversampling"), CString("0")), false);
}

} // namespace

void CAudioWrapper::setHostTempo(double tempo)
{
	// A NaN never equals the last tempo, so it is passed on like any change.
	if (!m_useHostBpm || tempo == m_lastHostBpm)
		return;
	m_lastHostBpm = tempo;
	setSingleValue(m_hostBpm, tempo);
}

void CAudioWrapper::setHostRecording(bool recording)
{
	if (!m_useHostRecording || recording == m_lastHostRecording)
		return;
	m_lastHostRecording = recording;
	setSingleValue(m_hostRecording, recording ? 1.0 : 0.0);
}

void CAudioWrapper::setOffline(bool offline)
{
	if (offline == m_lastOffline)
		return;
	m_lastOffline = offline;
	if (m_env != nullptr)
	{
		m_env->isOffline.store(offline, std::memory_order_release);
		m_env->preparesInPlace.store(offline || m_isSettingUp.load(std::memory_order_acquire), std::memory_order_release);
	}
	setSingleValue(m_hostOffline, offline ? 1.0 : 0.0);
	updateOversampling(offline);
}

void CAudioWrapper::refreshOversamplingSettings()
{
	m_offlineOversamplingLevel.store(readOversamplingLevel(), std::memory_order_relaxed);
	m_isAutoOversamplingForced.store(readForceAutoOversampling(), std::memory_order_relaxed);
}

// The settings as the main thread last read them: a host switching offline mode between blocks
// makes the audio thread choose, and it never reads application data.
std::int32_t CAudioWrapper::chooseOversamplingMode(bool offline)
{
	if (!offline)
		return m_autoOversamplingMode - 1;
	std::int32_t level = m_offlineOversamplingLevel.load(std::memory_order_relaxed);
	const double rate = getSampleRate();
	if (rate < kLowRateLimit)
		++level;
	else if (rate >= kHighRateLimit)
		--level;
	level = std::clamp(level, 0, kMaxOversamplingLevel);
	return m_isAutoOversamplingForced.load(std::memory_order_relaxed) ? -level : level;
}

void CAudioWrapper::updateOversampling(bool offline)
{
	const std::int32_t mode = chooseOversamplingMode(offline);
	if (mode == m_hostOversamplingModeValue)
		return;
	m_hostOversamplingModeValue = mode;
	setSingleValue(m_hostOversamplingMode, mode);
}

void CAudioWrapper::publishHostConditions()
{
	setSingleValue(m_hostOffline, m_lastOffline ? 1.0 : 0.0);
	setSingleValue(m_hostOversamplingMode, m_hostOversamplingModeValue);
}

// Audio thread (after a block) or the adapter's processing set-up.
void CAudioWrapper::onLatencyChange()
{
	m_isLatencyReported.store(false, std::memory_order_release);
	m_isLatencyNoticeDue.store(true, std::memory_order_release);
	setSingleValue(m_hostLatencyChange, 1.0);
}

// Hosts ask on any thread (Ardour on its process thread, after a latency notice): the warning's
// reset is written as the audio thread writes, without waiting for a lock.
void CAudioWrapper::resetLatencyChange()
{
	m_isLatencyNoticeDue.store(false, std::memory_order_release);
	if (m_isLatencyReported.exchange(true, std::memory_order_acq_rel))
		return;
	CAudioThreadScope withoutWaiting;
	setSingleValue(m_hostLatencyChange, 0.0);
}

} // namespace zem
