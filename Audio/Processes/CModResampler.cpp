#include "Audio/Processes/CModResampler.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

ZEM_ERROR_SOURCE("Audio/Processes/CModResampler");

namespace zem {

namespace {

std::int32_t readValue(const CAudioParamStorage* storage, std::int32_t group, std::int32_t unbound)
{
	if (storage == nullptr || !storage->isFormatSet)
		return unbound;
	return roundToInt32(CAudioProcessStack::leadingValue(*storage, group));
}

} // namespace

CErrorChain* CModResampler::init()
{
	auto* owner = const_cast<CAudioProcessDefBase*>(definition);
	if (owner == nullptr)
		return nullptr;
	isUpsampler = owner->getAttrBool("is-upsampler");
	CAudioProcessDefBase* found = nullptr;
	if (CErrorChain* error = owner->findObjectChecked(CString(isUpsampler ? "shared::audio.modUpsamplerInterpolator"
																		  : "shared::audio.modDownsamplerDecimator"),
			found))
		return ZEM_PASS_UP_OBJ(error, name());
	stageDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modUpsamplerFilterSteep"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	upFilterDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modDownsamplerFilterSteep"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	downFilterDef = found;
	if (CErrorChain* error = owner->findObjectChecked(CString("shared::audio.modResamplerFilterSoft"), found))
		return ZEM_PASS_UP_OBJ(error, name());
	softFilterDef = found;
	return nullptr;
}

void CModResampler::bindParams()
{
	bindParamByIndex(0, &m_mode, &m_modeMask);
	bindParamByIndex(1, &m_hostMode, &m_hostModeMask);
}

std::int32_t CModResampler::targetStages(std::int32_t mode, std::int32_t hostMode)
{
	if (mode != 0 && hostMode >= 0)
		return 2 * (mode - 1);
	return 2 * std::abs(hostMode);
}

void CModResampler::update()
{
	if (stageDef == nullptr)
		return;
	if (m_preparer != nullptr)
	{
		// The chain follows the parameters at the start of the next block.
		m_isFormatDue = true;
		return;
	}
	const std::int32_t target =
		std::max(targetStages(readValue(m_mode, group, 1), readValue(m_hostMode, group, 0)), 0);
	while (stageCount() > target)
		removeStage(isUpsampler ? stageCount() - 1 : 0);
	while (stageCount() < target)
		addOctave();
}

void CModResampler::addOctave()
{
	const bool isFirst = stageCount() == 0;
	if (isUpsampler)
	{
		insertStage(stageCount(), "modInterpInterp", stageDef);
		insertStage(stageCount(), "modFilter", isFirst ? upFilterDef : softFilterDef);
		CModInterpolator::markFedFilter(stageAt(stageCount() - 2).process, stageAt(stageCount() - 1).process);
	}
	else
	{
		insertStage(0, "modInterpDecim", stageDef);
		insertStage(0, "modFilter", isFirst ? downFilterDef : softFilterDef);
		CModDecimator::markFeedingFilter(stageAt(0).process, stageAt(1).process);
	}
}

// Prepared chains ---------------------------------------------------------------------------------

CModResampler::~CModResampler()
{
	if (m_slot == nullptr)
		return;
	m_slot->isAttached.store(false, std::memory_order_release);
	if (m_slot->claimed != nullptr)
	{
		m_preparer->retire(*m_slot, m_slot->claimed);
		m_slot->claimed = nullptr;
	}
	m_preparer->retire(*m_slot, std::exchange(m_spareEmptyChain, nullptr));
	if (m_liveChain == nullptr)
		return;
	// The chain is destroyed where the preparer runs; like the stages of a sequence, it touches
	// no other process then.
	stages.clear();
	m_liveChain->holdParamMarks(true);
	m_preparer->retire(*m_slot, m_liveChain);
	m_liveChain = nullptr;
}

void CModResampler::attachSlot()
{
	m_preparer = context != nullptr ? context->stagePreparer : nullptr;
	if (m_preparer == nullptr || stageDef == nullptr)
	{
		m_preparer = nullptr;
		return;
	}
	CModStageChain::CRecipe recipe;
	recipe.isUpsampler = isUpsampler;
	recipe.stageDef = stageDef;
	recipe.upFilterDef = upFilterDef;
	recipe.downFilterDef = downFilterDef;
	recipe.softFilterDef = softFilterDef;
	recipe.context = context;
	recipe.group = group;
	recipe.element = element;
	recipe.name = name();
	CAudioParamCollector* paramCollector = collector();
	const auto remapped = [&](const char* paramName) -> CAudioParam* {
		const CString fullParamName = name() + "." + paramName;
		return paramCollector != nullptr && paramCollector->isRemapped(fullParamName)
			? paramCollector->getRemappedParam(fullParamName)
			: nullptr;
	};
	m_slot = m_preparer->attach(name(), recipe, remapped("mode"), remapped("host-mode"));
	// Built with the resampler, as the chain it enters the graph with: a resampler that returns
	// to the graph in real time takes it without a heap call.
	m_spareEmptyChain = CModStageChain::build(m_slot->recipe, CKey{}, m_slot->stageCounter);
}

void CModResampler::process()
{
	if (m_slot == nullptr && context != nullptr && context->stagePreparer != nullptr)
		attachSlot();
	const bool isSwapped = followPreparedChains();
	CModProcessSeq::process();
	if (m_slot != nullptr && (isSwapped || m_isFormatDue))
		publishFormat();
}

CModProcessSwitch* CModResampler::firstSwitch() const
{
	for (CStage* stage : stages)
		if (auto* filterSwitch = dynamic_cast<CModProcessSwitch*>(stage->process))
			return filterSwitch;
	return nullptr;
}

CModResampler::CKey CModResampler::wantedKey() const
{
	CKey key;
	key.stages = std::max(targetStages(readValue(m_mode, group, 1), readValue(m_hostMode, group, 0)), 0);
	const CModProcessSwitch* filterSwitch = key.stages > 0 ? firstSwitch() : nullptr;
	key.filterIndex = filterSwitch != nullptr ? filterSwitch->wantedIndex() : -1;
	return key;
}

CModResampler::CKey CModResampler::liveKey() const
{
	CKey key;
	key.stages = m_liveChain != nullptr ? m_liveChain->key.stages : -1;
	const CModProcessSwitch* filterSwitch = firstSwitch();
	key.filterIndex = filterSwitch != nullptr ? std::max(filterSwitch->currentIndex(), -1) : -1;
	return key;
}

void CModResampler::reset()
{
	CModProcessSeq::reset();
	m_isRestarting = true;
	m_wantedSince = 0;
	fadeInFromRest();
}

bool CModResampler::followPreparedChains()
{
	const bool isRestarting = std::exchange(m_isRestarting, false);
	if (m_slot == nullptr)
		return false;
	++m_slot->runCount;
	const CKey wanted = wantedKey();
	if (m_liveChain == nullptr)
	{
		// The resampler enters the graph in this block: a chain that waits is taken, else the
		// chain is built here, as the resampler itself was; no octave when the leading resampler
		// runs none in this block.
		const bool isEmptyDue = CModStagePreparer::takeEmptyDue(*m_slot);
		swapIn(waitingOrNewChain(isEmptyDue ? CKey{} : wanted));
		if (isEmptyDue && !liveKey().serves(wanted))
			m_preparer->request(*m_slot, wanted);
		return true;
	}
	const CAudioEnv* env = context != nullptr ? context->env : nullptr;
	const bool isOffline = env != nullptr && env->isOffline.load(std::memory_order_relaxed);
	// The leading resampler went back to no octave in this block: this one follows, whatever its
	// own state, so that the two sides of the oversampled part keep one rate.
	if (CModStagePreparer::takeEmptyDue(*m_slot))
	{
		if (CModStageChain* claimed = std::exchange(m_slot->claimed, nullptr))
			m_preparer->retire(*m_slot, claimed);
		return runNoOctave(wanted, isOffline);
	}
	// The resampler that ran first in this block took a chain out for this one as well: every
	// resampler's rate changes in the same block, or a process behind them would get blocks of
	// two lengths at once.
	if (CModStageChain* claimed = m_slot->claimed)
	{
		m_slot->claimed = nullptr;
		if (claimed->key.serves(wanted) && !liveKey().serves(wanted))
		{
			swapIn(claimed);
			return true;
		}
		m_preparer->retire(*m_slot, claimed);
	}
	// Offline, chains change only at a slice whose values changed (a host block's first, or one an
	// event starts), where the chains those values choose are ready: a change is heard from the
	// sample it came with, and neither the host's block sizes nor how soon another thread built a
	// chain make a difference to the render.
	const bool isOfflineBetweenChanges = isOffline && !env->isChangeSlice;
	// So resamplers that return to the graph between such slices run no octave until the next one,
	// as while they were out of the graph: the chain they left with, which an earlier render may
	// have chosen, makes no difference to this one. In real time the chain for the new level comes
	// when the main thread has built it, however fast the host renders; until then resamplers that
	// return with a chain of another level run no octave rather than that chain, which whatever ran
	// before (an earlier render, playback) chose. A chain of the wanted level stays: the return
	// reset it. Only the leading resampler decides, for all of them: one that went back alone would
	// feed the processes behind it blocks of another rate than the other side's, and those write
	// past the ends of the shorter buffers.
	const bool isReturnWithOtherLevel = isOffline ? isOfflineBetweenChanges : !liveKey().serves(wanted);
	if (isRestarting && isReturnWithOtherLevel && liveKey().stages != 0 && m_preparer->leadsExchanges(*m_slot))
	{
		m_preparer->leadToNoOctave(*m_slot);
		return runNoOctave(wanted, isOffline);
	}
	if (liveKey().serves(wanted))
	{
		m_wantedSince = 0;
		return false;
	}
	if (m_wantedSince == 0 && env != nullptr)
		m_wantedSince = env->sliceSerial;
	if (isOfflineBetweenChanges)
	{
		m_preparer->request(*m_slot, wanted);
		return false;
	}
	// Only the leading resampler starts an exchange, and it takes every chain of it out of the
	// mailboxes at once: a chain that waits when it looks may be replaced or posted before another
	// resampler runs.
	CModStageChain* chain =
		m_preparer->leadsExchanges(*m_slot) ? m_preparer->claimExchange(*m_slot, wanted) : nullptr;
	if (chain == nullptr)
	{
		m_preparer->request(*m_slot, wanted);
		return false;
	}
	swapIn(chain);
	return true;
}

// The empty chain until the chain for `wanted` comes: in real time the one kept from the start,
// so that the switch reaches no heap; offline (or without it) one that waits or is built here.
bool CModResampler::runNoOctave(const CKey& wanted, bool isOffline)
{
	if (liveKey().stages == 0)
		return false;
	CModStageChain* empty = !isOffline && m_spareEmptyChain != nullptr ? std::exchange(m_spareEmptyChain, nullptr)
																		 : waitingOrNewChain(CKey{});
	swapIn(empty);
	if (!liveKey().serves(wanted))
		m_preparer->request(*m_slot, wanted);
	return true;
}

CModStageChain* CModResampler::waitingOrNewChain(const CKey& wanted)
{
	CModStageChain* chain = nullptr;
	for (int box = 0; box < CModStagePreparer::CSlot::kBoxCount && chain == nullptr; ++box)
		chain = takeWaitingChain(box, wanted);
	return chain != nullptr ? chain : CModStageChain::build(m_slot->recipe, wanted, m_slot->stageCounter);
}

// A mailbox's chain, taken only when it serves `wanted`; nothing in it is read before it is
// taken, since the main thread may replace and destroy it until then.
CModStageChain* CModResampler::takeWaitingChain(int box, const CKey& wanted)
{
	std::atomic<CModStageChain*>& mailbox = m_slot->mailbox[box];
	CModStageChain* chain = mailbox.load(std::memory_order_acquire);
	if (chain == nullptr || !mailbox.compare_exchange_strong(chain, nullptr, std::memory_order_acq_rel))
		return nullptr;
	if (chain->key.serves(wanted))
		return chain;
	// A newer chain replaced the one that was checked: it goes back, unless another came.
	CModStageChain* empty = nullptr;
	if (!mailbox.compare_exchange_strong(empty, chain, std::memory_order_acq_rel))
		m_preparer->retire(*m_slot, chain);
	return nullptr;
}

// The new stages take over the sequence's input and output routes before the old ones let go
// of theirs, so that the sequence's own pass-through is never restored in between.
void CModResampler::swapIn(CModStageChain* chain)
{
	CAudioProcessBase* oldFirst = m_liveChain != nullptr ? m_liveChain->firstWorking() : nullptr;
	CAudioProcessBase* oldLast = m_liveChain != nullptr ? m_liveChain->lastWorking() : nullptr;
	CAudioProcessBase* newFirst = chain->firstWorking();
	CAudioProcessBase* newLast = chain->lastWorking();
	if (oldFirst != nullptr)
		removePassThrough(0, oldFirst, 0);
	if (newLast != nullptr)
		addOutputSource(newLast);
	if (oldLast != nullptr)
		removeOutputSource(oldLast);
	if (newFirst != nullptr)
		addPassThrough(0, newFirst, 0);
	stages.clear();
	for (CStage* stage : chain->stages)
		stages.add(stage);
	chain->holdParamMarks(false);
	if (m_liveChain != nullptr)
	{
		m_liveChain->holdParamMarks(true);
		// An empty chain holds no state: it waits for the next return instead of going back.
		if (m_liveChain->stages.isEmpty() && m_liveChain->key.stages == 0 && m_spareEmptyChain == nullptr)
			m_spareEmptyChain = m_liveChain;
		else
			m_preparer->retire(*m_slot, m_liveChain);
	}
	m_liveChain = chain;
	m_slot->liveKey.store(chain->key.packed(), std::memory_order_release);
	noteRelinkWantedSince();
	fadeInFromRest();
}

// The processes behind relink to the new chain's rate in this slice; values of theirs that
// changed since the chain was first wanted came with it.
void CModResampler::noteRelinkWantedSince()
{
	CAudioEnv* env = context != nullptr ? context->env : nullptr;
	if (env != nullptr)
		env->relinkWantedSince = m_wantedSince != 0 ? m_wantedSince : env->sliceSerial;
	m_wantedSince = 0;
}

// The filters of a chain that starts from rest while the signal plays (taken in, or reset when
// the resampler returns to the graph) would ring at the step from their silence into it, and a
// linear-phase filter would take its first sample for a constant past: the up-sampler's input
// fades in instead. The down-sampler behind gets the faded signal, so neither side steps. A graph
// that starts afresh plays from its first sample, as one that ran on silence before.
void CModResampler::fadeInFromRest()
{
	const CAudioEnv* env = context != nullptr ? context->env : nullptr;
	if (!isUpsampler || env == nullptr || !env->hasPlayedSinceStart.load(std::memory_order_relaxed))
		return;
	for (CStage* stage : stages)
		if (stage->process != nullptr)
		{
			if (auto* interpolator = dynamic_cast<CModInterpolator*>(stage->process))
				interpolator->startFadeIn();
			return;
		}
}

std::int32_t CModResampler::outputLatency() const
{
	const CAudioProcessBase* last = m_liveChain != nullptr ? m_liveChain->lastWorking() : nullptr;
	if (last == nullptr)
		return inputLatency;
	while (!last->hasOwnOutputs && !last->outputSources.isEmpty())
		last = last->outputSources.items()[last->outputSources.count() - 1];
	return last->hasOwnOutputs && last->outputChannelCount > 0 ? last->outputFormat[0].latency : last->inputLatency;
}

void CModResampler::publishFormat()
{
	m_isFormatDue = false;
	if (port0 == nullptr)
		return;
	CModStageChain::CFormat format;
	format.channelCount = port0->channelCount;
	for (std::int32_t i = 0; i < format.channelCount; ++i)
	{
		format.keys[i] = port0->channels[i].key;
		format.groups[i] = port0->channels[i].group;
	}
	format.sampleRate = inputSampleRate;
	format.latency = inputLatency;
	const std::int32_t octaves = m_liveChain != nullptr ? std::clamp(m_liveChain->key.stages / 2, 0, 6) : 0;
	const double baseRate = isUpsampler ? inputSampleRate : inputSampleRate / double(1 << octaves);
	m_slot->publishFormat(format, baseRate, outputLatency());
	const CKey live = liveKey();
	m_slot->liveKey.store(live.packed(), std::memory_order_release);
}

} // namespace zem
