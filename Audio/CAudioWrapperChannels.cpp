// The host's channel configuration: counts, formats and sample rate, the input link that follows
// them, and the automatic routing that keeps the routing parameters in step with the host's
// layout until the user customises them.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioProcessLink.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Core/CUnfairLockGuard.h"
#include "Platform/CMainLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace zem {

namespace {

std::int64_t steadyNanoseconds()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Halves away from zero.
std::int32_t nearest(double value)
{
	return static_cast<std::int32_t>(value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value));
}

bool hasValues(const CAudioParam* param)
{
	return param != nullptr && param->getInfo() != nullptr && param->currentValues.isFormatSet &&
		   (param->currentValues.groupCount > 0 || param->currentValues.getDefaultElementCount() > 0);
}

bool isText(const CAudioParam* param)
{
	return hasValues(param) && param->currentValues.dataType == kParamDataString;
}

bool isNumeric(const CAudioParam* param)
{
	return hasValues(param) && param->currentValues.dataType == kParamDataReal;
}

// Element i of group 0 as its nearest integer (the parameter's lock held); fallback when the
// parameter holds no such element.
std::int32_t elementOf(const CAudioParam* param, std::int32_t i, std::int32_t fallback)
{
	const double* value = param->currentValues.getElement(0, i);
	return value != nullptr ? nearest(*value) : fallback;
}

bool isGroupName(const CString& name, std::int32_t group)
{
	const CString number = CString::fromInt(group);
	return name.equals(number) || name.equals(CString("G") + number) || name.equals(CString("G-") + number);
}

bool isFirstGroupName(const CString& name)
{
	for (const char* allowed : {"1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI"})
		if (name.equals(allowed))
			return true;
	return false;
}

// One change of group 0 from element 0 on, in the parameter's format; for texts the values are
// indices into items.
void writeNumbers(CAudioParam* param, CAudioParamLock& lock, const double* values, std::int32_t count,
	const CAudioParamApplyContext& context, const CAudioParamData* items = nullptr)
{
	CAudioParamValueBlock block;
	param->currentValues.setBlockFormat(block);
	block.group = 0;
	block.elementOffset = 0;
	block.elementCount = count;
	block.values = values;
	block.dataSet = items;
	block.source = param;
	param->setValues(block, &lock, context);
}

void writeTexts(CAudioParam* param, CAudioParamLock& lock, const CString* const* texts, std::int32_t count,
	const CAudioParamApplyContext& context)
{
	CAudioParamData items;
	double indices[CAudioWrapper::kMaxHostChannels * 2] = {};
	count = std::min<std::int32_t>(count, std::size(indices));
	for (std::int32_t i = 0; i < count; ++i)
		indices[i] = items.addString(*texts[i]);
	writeNumbers(param, lock, indices, count, context, &items);
}

} // namespace

void CAudioWrapper::setBusFormat(Bus bus, bool isDouble, bool isInterleaved)
{
	if (bus < kMainInputBus || bus > kOutputBus)
		return;
	m_busFormats[bus] = {isDouble, isInterleaved};
}

bool CAudioWrapper::setChannelCounts(std::int32_t totalInputs, std::int32_t sidechain, std::int32_t outputs)
{
	totalInputs = std::clamp(totalInputs, 0, kMaxHostChannels);
	sidechain = std::clamp(sidechain, 0, totalInputs);
	outputs = std::clamp(outputs, 0, kMaxHostChannels);
	if (m_env == nullptr)
		return false;
	{
		CUnfairLockGuard guard(m_env->stateLock);
		if (totalInputs == m_inputChannelCount && sidechain == m_sidechainChannelCount && outputs == m_outputChannelCount)
			return false;
		m_inputChannelCount = totalInputs;
		m_sidechainChannelCount = sidechain;
		m_outputChannelCount = outputs;
		m_needsReconfigure.store(true, std::memory_order_release);
	}
	m_isRoutingDue.store(true, std::memory_order_release);
	return true;
}

void CAudioWrapper::applyChannelCountChange()
{
	if (!m_needsReconfigure.exchange(false, std::memory_order_acq_rel))
		return;
	reconfigureInputLink();
}

void CAudioWrapper::reconfigureInputLink()
{
	// On the audio thread the interface base only marks the change for its main-thread poll.
	if (m_interfaceBase != nullptr)
		m_interfaceBase->updateIoChannelCounts(-1);
	if (m_inputLink == nullptr || m_env == nullptr)
		return;
	CAudioChannelFormat entries[kMaxHostChannels];
	const std::int32_t count = std::clamp(m_inputChannelCount, 0, kMaxHostChannels);
	for (std::int32_t i = 0; i < count; ++i)
		entries[i] = {i, 0, 0};
	m_inputLink->setFormat(entries, count, m_env->sampleRate);
}

void CAudioWrapper::setSampleRate(double rate)
{
	if (m_env == nullptr)
		return;
	{
		CUnfairLockGuard guard(m_env->stateLock);
		// A NaN never equals the stored rate: it counts as a change.
		if (rate == m_env->sampleRate)
			return;
		m_env->sampleRate = rate;
		m_needsReconfigure.store(true, std::memory_order_release);
	}
	if (m_interfaceBase != nullptr)
		m_interfaceBase->updateSampleRate(-1);
}

void CAudioWrapper::setHostOutputCount(std::int32_t count)
{
	std::lock_guard guard(m_mutex);
	m_hostOutputCount = count;
}

void CAudioWrapper::setHostSpeakerNames(const CStringList& main, const CStringList& sidechain)
{
	std::lock_guard guard(m_mutex);
	m_hostMainNames = main;
	m_hostSidechainNames = sidechain;
	m_isArrangementKnown = true;
	m_isRoutingDue.store(false, std::memory_order_release);
	updateRoutingNames(true, nullptr, nullptr);
}

void CAudioWrapper::getRoutingInfo(CAudioParamUndoData* undoData, CAudioParamChangeList* changes)
{
	std::lock_guard guard(m_mutex);
	updateRoutingNames(false, undoData, changes);
}

void CAudioWrapper::runMainThreadTasks()
{
	runTasks(true, false);
}

void CAudioWrapper::runDetachedTasks()
{
	const std::int64_t lastTick = m_lastTimerTickNs.load(std::memory_order_acquire);
	if (lastTick != 0 && steadyNanoseconds() - lastTick < kMainLoopServingNs)
		return;
	runTasks(false, true);
	// Offline too: an activation the adapter put off would otherwise leave a render silent.
	onTaskThreadTick();
	// Without a main loop nothing else tells the host of values it did not set or of a new
	// latency. Told here, with no lock of the engine's held: a host may make the call wait for a
	// lock of its own that its thread holds while it calls the plug-in. Offline the host hears after
	// a block its main thread processed, or at a tick: a notice from here could fall between two
	// blocks of a render and take a lock the host's next block needs.
	if (m_env == nullptr || !m_env->isOffline.load(std::memory_order_acquire))
		deliverHostNotices();
}

// A periodic run builds only the chains the resamplers asked for: reading the parameters'
// values takes their locks, and a lock held every few milliseconds would make the audio thread
// park its automation values.
void CAudioWrapper::runTasks(bool onMainThread, bool isPeriodic)
{
	// Offline the audio thread runs the work itself before each block (processBlock): a periodic
	// run beside it would take parameter locks at moments that differ from render to render.
	if (isPeriodic && m_env != nullptr && m_env->isOffline.load(std::memory_order_acquire))
	{
		if (onMainThread)
			deliverHostNotices();
		return;
	}
	std::lock_guard tasks(m_taskMutex);
	if (m_isRoutingDue.exchange(false, std::memory_order_acq_rel))
	{
		std::lock_guard guard(m_mutex);
		updateRoutingNames(true, nullptr, nullptr);
	}
	if (m_collector != nullptr)
		m_collector->replayDeferredValues();
	if (m_stagePreparer != nullptr && (!isPeriodic || m_stagePreparer->isDue()))
		m_stagePreparer->prepareDue(!isPeriodic);
	// Of the main thread's runs only a timer tick tells the host: a call of the host's may hold a
	// lock of its own that its restartComponent takes too (Ardour choosing a program would hang).
	if (onMainThread && isPeriodic)
		deliverHostNotices();
}

void CAudioWrapper::deliverHostNotices()
{
	if (m_isLatencyNoticeDue.exchange(false, std::memory_order_acq_rel))
		notifyHostLatency();
	deliverOtherHostNotices();
}

CErrorChain* CAudioWrapper::onMainThreadTimer(void* context, std::uint64_t /*value*/)
{
	auto* engine = static_cast<CAudioWrapper*>(context);
	engine->m_lastTimerTickNs.store(steadyNanoseconds(), std::memory_order_release);
	engine->runTasks(true, true);
	engine->onMainThreadTick();
	return nullptr;
}

void CAudioWrapper::updateRoutingNames(bool force, CAudioParamUndoData* undoData, CAudioParamChangeList* changes)
{
	if (force)
		m_isRoutingEnabled = true;
	else if (!m_isRoutingEnabled)
		return;
	if (!m_useRouting)
		return;

	// Every routing parameter locked for the whole check and rebuild, always in this order.
	std::optional<CAudioParamLock> locks[8];
	std::int32_t held = 0;
	const auto take = [&](CAudioParam* param, bool (*requirement)(const CAudioParam*)) {
		if (param == nullptr)
			return false;
		locks[held++].emplace(param, nullptr);
		return requirement(param);
	};
	if (!take(m_inChannelNames, isText) || !take(m_groupNames, isText) || !take(m_inRouting, isNumeric) ||
		!take(m_grouping, isNumeric) || !take(m_outRouting, isNumeric))
		return;
	if (m_useMidSide && !take(m_msPairs, isNumeric))
		return;
	if (m_useSidechain && (!take(m_sidechain, isNumeric) || !take(m_sidechainMute, isNumeric)))
		return;
	const std::int32_t n = std::min(m_internalChannelCount, kMaxHostChannels);

	// Is the routing still the automatic one?
	if (m_useMidSide)
		for (std::int32_t i = 0; i < n; ++i)
			if (elementOf(m_msPairs, i, -1) != 0)
				return;
	if (!isFirstGroupName(m_groupNames->getString(0, 0)))
		return;
	for (std::int32_t g = 2; g <= 8; ++g)
		if (!isGroupName(m_groupNames->getString(0, g - 1), g))
			return;
	std::int32_t muted = 0;
	std::int32_t first = -1;
	std::int32_t last = -1;
	if (m_useSidechain)
	{
		for (std::int32_t i = 0; i < n; ++i)
			if (elementOf(m_sidechainMute, i, 0) != 0)
			{
				++muted;
				first = first < 0 ? i : first;
				last = i;
			}
		if (muted > 0 && (last - first + 1 != muted || !m_isArrangementKnown))
			return;
		if (muted == 0)
			for (std::int32_t i = 0; i < n; ++i)
				if (elementOf(m_sidechain, i, -1) != i)
					return;
	}
	// A mono input spread to both outputs of a pair: the second output reads internal channel 1 too.
	const bool wasSpread = n >= 2 && elementOf(m_inRouting, 1, 0) == 0 && elementOf(m_outRouting, 0, 0) == 1
		&& elementOf(m_outRouting, 1, 0) == 1;
	std::int32_t routed = n;
	std::int32_t expected = 1;
	for (std::int32_t i = 0; i < n; ++i)
	{
		const std::int32_t r = elementOf(m_inRouting, i, 0);
		if (r != expected && r != 0)
			return;
		if (r == 0 && expected != 0)
		{
			routed = i;
			expected = 0;
		}
		else if (expected != 0)
			++expected;
		const bool isMuted = muted > 0 && i >= first && i <= last;
		const std::int32_t out = elementOf(m_outRouting, i, 0);
		if (out != r && !(isMuted && out == 0) && !(wasSpread && i == 1))
			return;
	}
	for (std::int32_t i = 0; i < n; ++i)
		if (elementOf(m_grouping, i, -1) != (i < routed ? 0 : i / 2))
			return;
	if (m_useSidechain && muted > 0)
	{
		if (first != routed - muted)
			return;
		for (std::int32_t i = 0; i < n; ++i)
		{
			std::int32_t source = i;
			if (i < first)
				source = muted == 1 ? first : (i < muted ? first + i : i);
			if ((i < first || (i >= first && i <= last)) && elementOf(m_sidechain, i, -1) != source)
				return;
		}
	}

	// Rebuild for the host's layout.
	const std::int32_t a = m_hostMainNames.count();
	if (a == 0)
		return;
	const std::int32_t s = m_hostSidechainNames.count();
	const std::int32_t t = std::min(a + s, kMaxHostChannels);
	// A mono input with a stereo output (a mono track): both outputs carry the one channel.
	const bool spread = a == 1 && s == 0 && m_hostOutputCount == 2 && n >= 2;
	const CAudioParamApplyContext context{undoData, changes, false};
	const CString* names[kMaxHostChannels];
	for (std::int32_t i = 0; i < t; ++i)
		names[i] = i < a ? m_hostMainNames[i] : m_hostSidechainNames[i - a];
	writeTexts(m_inChannelNames, *locks[0], names, t, context);

	CString groupNames[8];
	groupNames[0] = CString(a == 1 ? "MONO" : (a == 2 ? "STEREO" : "MULTI"));
	for (std::int32_t g = 2; g <= 8; ++g)
		groupNames[g - 1] = CString("G-") + CString::fromInt(g);
	const CString* groupTexts[8];
	for (std::int32_t g = 0; g < 8; ++g)
		groupTexts[g] = &groupNames[g];
	writeTexts(m_groupNames, *locks[1], groupTexts, 8, context);

	double values[kMaxHostChannels];
	for (std::int32_t j = 0; j < n; ++j)
		values[j] = j < t ? j + 1 : 0;
	writeNumbers(m_inRouting, *locks[2], values, n, context);

	// Side-chain channels placed after the main ones, as far as the internal channels reach.
	std::int32_t placedFirst = 0;
	std::int32_t placedEnd = 0;
	if (m_useSidechain)
	{
		double sources[kMaxHostChannels];
		double mutes[kMaxHostChannels];
		if (m_isArrangementKnown && s > 0 && a < n)
		{
			const std::int32_t top = std::min(t, n);
			const std::int32_t k = top - a;
			placedFirst = a;
			placedEnd = top;
			for (std::int32_t j = 0; j < n; ++j)
			{
				if (j < a)
					sources[j] = k == 1 ? a : (j < k ? a + j : j);
				else
					sources[j] = j < top ? j : 0;
				mutes[j] = j >= a && j < top ? 1 : 0;
			}
		}
		else
			for (std::int32_t j = 0; j < n; ++j)
			{
				sources[j] = j;
				mutes[j] = 0;
			}
		const std::int32_t sidechainLock = m_useMidSide ? 6 : 5;
		writeNumbers(m_sidechain, *locks[sidechainLock], sources, n, context);
		writeNumbers(m_sidechainMute, *locks[sidechainLock + 1], mutes, n, context);
	}
	for (std::int32_t j = 0; j < n; ++j)
		values[j] = j >= t || (j >= placedFirst && j < placedEnd) ? 0 : j + 1;
	if (spread)
		values[1] = 1;
	writeNumbers(m_outRouting, *locks[4], values, n, context);
	for (std::int32_t j = 0; j < n; ++j)
		values[j] = j < t ? 0 : j / 2;
	writeNumbers(m_grouping, *locks[3], values, n, context);
}

void CAudioWrapper::importChannelLabels()
{
	if (m_collector == nullptr)
		return;
	// The engine mutex before the parameter's lock, as everywhere else.
	std::lock_guard guard(m_mutex);
	CAudioParam* names = m_collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
	CAudioParamLock lock(names, nullptr);
	if (!isText(names))
		return;
	const std::int32_t a = m_hostMainNames.count();
	const std::int32_t t = std::min(a + m_hostSidechainNames.count(), kMaxHostChannels);
	if (t == 0)
		return;
	const CString* labels[kMaxHostChannels];
	bool isSame = true;
	for (std::int32_t i = 0; i < t; ++i)
	{
		labels[i] = i < a ? m_hostMainNames[i] : m_hostSidechainNames[i - a];
		isSame = isSame && names->getString(0, i).equals(*labels[i]);
	}
	if (isSame)
		return;
	auto* step = zemNew<CAudioParamUndoData>();
	step->label = CString("Channel label import");
	step->isMergeable = false;
	step->mergeKey = -1;
	writeTexts(names, lock, labels, t, CAudioParamApplyContext{step, nullptr, false});
	if (m_interfaceBase != nullptr)
		m_interfaceBase->addEntry(step);
	else
		zemDelete(step);
}

void CAudioWrapper::setHostTrackName(const CString& name)
{
	if (m_hostTrackName == nullptr)
		return;
	CAudioParamLock lock(m_hostTrackName, nullptr);
	if (m_hostTrackName->getString(0, 0).equals(name))
		return;
	m_hostTrackName->setString(0, 0, name, this, &lock, CAudioParamApplyContext{});
}

} // namespace zem
