/*
 * Keeps ready-built oversampling chains waiting for each resampler, so that the audio thread can
 * change mode by swapping pointers instead of building. Resamplers attach by name to slots on a
 * lock-free list, publish their input format there and post the key they want. Under a mutex the
 * preparing side turns parameters and requests into keys, builds and primes chains for the
 * predicted input, and posts them in the slot's mailboxes. The audio side claims chains for all
 * attached slots together or for none, and pushes replaced ones on a retired list, which the
 * preparing side empties and destroys.
 */
#include "Audio/Processes/CModStagePreparer.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModResampler.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <utility>

namespace zem {

namespace {

// The leading value of a parameter as the user set it; `unbound` without a parameter or value.
std::int32_t currentInteger(CAudioParam* param, std::int32_t group, std::int32_t unbound)
{
	if (param == nullptr)
		return unbound;
	// Held until the return, so the format flag and the value are read as one state. The
	// processing values in the next function are read without this lock.
	CAudioParamLock lock(param, nullptr);
	if (!param->currentValues.isFormatSet)
		return unbound;
	return roundToInt32(CAudioProcessStack::leadingValue(param->currentValues, group));
}

// The leading value the graph processes with (audio thread); `unbound` as above.
std::int32_t processingInteger(CAudioParam* param, std::int32_t group, std::int32_t unbound)
{
	if (param == nullptr || !param->processValues.isFormatSet)
		return unbound;
	return roundToInt32(CAudioProcessStack::leadingValue(param->processValues, group));
}

// Deletes a whole list linked through next; null is an empty list. The caller must already own it,
// usually by having exchanged the list head for null.
void destroyList(CModStageChain* chain)
{
	while (chain != nullptr)
	{
		// Read before the deletion, because the link lives inside the chain.
		CModStageChain* next = chain->next;
		zemDelete(chain);
		chain = next;
	}
}

} // namespace

// Format ------------------------------------------------------------------------------------------

// A sequence lock: the writer makes the version odd while it writes. The fields are written with
// release and read with acquire, so neither side needs a separate fence.
void CModStagePreparer::CSlot::publishFormat(
	const CModStageChain::CFormat& input, double baseRate, std::int32_t outputLatency)
{
	// A relaxed read is enough for a single writer. A publish that starts at version 4 shows 5
	// while the fields change and 6 when they are complete.
	const std::uint32_t version = m_formatVersion.load(std::memory_order_relaxed);
	m_formatVersion.store(version + 1, std::memory_order_relaxed);
	m_channelCount.store(input.channelCount, std::memory_order_release);
	for (std::int32_t i = 0; i < input.channelCount; ++i)
	{
		m_keys[i].store(input.keys[i], std::memory_order_release);
		m_groups[i].store(input.groups[i], std::memory_order_release);
	}
	m_sampleRate.store(input.sampleRate, std::memory_order_release);
	m_baseRate.store(baseRate, std::memory_order_release);
	m_latency.store(input.latency, std::memory_order_release);
	m_outputLatency.store(outputLatency, std::memory_order_release);
	m_formatVersion.store(version + 2, std::memory_order_release);
}

// Returns false only while no format was ever published; otherwise it repeats until one whole copy
// falls between two equal, even versions. Keys and groups past channelCount are left as the caller
// had them, which is harmless to CFormat's comparison, as that stops at channelCount.
bool CModStagePreparer::CSlot::readFormat(
	CModStageChain::CFormat& input, double& baseRate, std::int32_t& outputLatency) const
{
	for (;;)
	{
		const std::uint32_t before = m_formatVersion.load(std::memory_order_acquire);
		if (before == 0)
			return false;
		if ((before & 1u) != 0)
			continue;
		// Clamped before use, since the count bounds the loop over the fixed arrays even in a pass
		// whose result the version check then rejects.
		input.channelCount = std::clamp(m_channelCount.load(std::memory_order_acquire), 0, CAudioProcessPort::kMaxChannels);
		for (std::int32_t i = 0; i < input.channelCount; ++i)
		{
			input.keys[i] = m_keys[i].load(std::memory_order_acquire);
			input.groups[i] = m_groups[i].load(std::memory_order_acquire);
		}
		input.sampleRate = m_sampleRate.load(std::memory_order_acquire);
		baseRate = m_baseRate.load(std::memory_order_acquire);
		input.latency = m_latency.load(std::memory_order_acquire);
		outputLatency = m_outputLatency.load(std::memory_order_acquire);
		// A changed version means that the fields may mix two formats, so the copy is thrown away
		// and read again.
		if (m_formatVersion.load(std::memory_order_acquire) == before)
			return true;
	}
}

// Slots ---------------------------------------------------------------------------------------------

CModStagePreparer::~CModStagePreparer()
{
	// No other thread may use the slots by now. A chain can be held in a mailbox, on the retired
	// list or as the claimed one, and each place has to be emptied before its slot goes.
	CSlot* slot = m_slots.exchange(nullptr, std::memory_order_acquire);
	while (slot != nullptr)
	{
		CSlot* next = slot->next;
		for (std::atomic<CModStageChain*>& box : slot->mailbox)
			destroyList(box.exchange(nullptr, std::memory_order_acquire));
		destroyList(slot->retired.exchange(nullptr, std::memory_order_acquire));
		destroyList(slot->claimed);
		zemDelete(slot);
		slot = next;
	}
}

// A resampler that comes back under the same name gets its old slot, with the chains waiting
// there. That slot keeps the recipe and parameters of its first attachment; the new arguments are
// not used.
CModStagePreparer::CSlot* CModStagePreparer::attach(const CString& name, const CModStageChain::CRecipe& recipe,
	CAudioParam* modeParam, CAudioParam* hostModeParam)
{
	if (const CSlot* found = findSlot(name))
	{
		auto* slot = const_cast<CSlot*>(found);
		slot->isAttached.store(true, std::memory_order_release);
		return slot;
	}
	// The slot is filled in completely before the release exchange puts it on the list, so a
	// thread that walks the list with acquire sees finished fields. Slots leave the list only in
	// the destructor, which is why the walks need no lock.
	auto* slot = zemNew<CSlot>();
	for (std::atomic<std::int32_t>& waiting : slot->mailboxKey)
		waiting.store(-1, std::memory_order_relaxed);
	slot->name = name;
	slot->recipe = recipe;
	slot->modeParam = modeParam;
	slot->hostModeParam = hostModeParam;
	slot->isAttached.store(true, std::memory_order_relaxed);
	CSlot* head = m_slots.load(std::memory_order_relaxed);
	do
		slot->next = head;
	while (!m_slots.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
	return slot;
}

const CModStagePreparer::CSlot* CModStagePreparer::findSlot(const CString& name) const
{
	for (const CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
		if (slot->name.equals(name))
			return slot;
	return nullptr;
}

bool CModStagePreparer::runsOctaves() const
{
	// The live key is stored packed as stages * 256 + filterIndex + 1: 4 stages with filter 2 give
	// 1027, which unpacks to 1027 / 256 = 4 and 1027 % 256 - 1 = 2.
	for (const CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
		if (slot->isAttached.load(std::memory_order_acquire)
			&& CKey::unpack(slot->liveKey.load(std::memory_order_acquire)).stages > 0)
			return true;
	return false;
}

void CModStagePreparer::request(CSlot& slot, const CKey& key)
{
	const std::int32_t packed = key.packed();
	// Only a changed request marks work as due, so posting the same key block after block costs
	// one exchange. Once prepareSlot has taken the request and left -1, the same key counts as new
	// again.
	if (slot.request.exchange(packed, std::memory_order_acq_rel) != packed)
		m_isDue.store(true, std::memory_order_release);
}

// Hands a chain over for destruction without freeing anything here. The other side detaches the
// entire list with one exchange and never pops single chains, so this push only has to retry when
// the head has moved.
void CModStagePreparer::retire(CSlot& slot, CModStageChain* chain)
{
	if (chain == nullptr)
		return;
	CModStageChain* head = slot.retired.load(std::memory_order_relaxed);
	do
		chain->next = head;
	while (!slot.retired.compare_exchange_weak(head, chain, std::memory_order_release, std::memory_order_relaxed));
	m_isDue.store(true, std::memory_order_release);
}

// An up-sampler leads. A down-sampler does so only when no up-sampler is attached, so that an
// exchange still has a slot to start it.
bool CModStagePreparer::leadsExchanges(const CSlot& slot) const
{
	if (slot.recipe.isUpsampler)
		return true;
	for (const CSlot* other = m_slots.load(std::memory_order_acquire); other != nullptr; other = other->next)
		if (other->recipe.isUpsampler && other->isAttached.load(std::memory_order_acquire))
			return false;
	return true;
}

CModStageChain* CModStagePreparer::takeFromMailbox(CSlot& slot, const CKey& key)
{
	// Looks through the boxes by key first and takes a chain only by swapping it for null, which
	// makes the caller its sole owner. A swap lost to the main thread is not retried; the search
	// goes on with the next box.
	for (int box = 0; box < CSlot::kBoxCount; ++box)
	{
		const std::int32_t waiting = slot.mailboxKey[box].load(std::memory_order_acquire);
		if (waiting < 0 || !CKey::unpack(waiting).serves(key))
			continue;
		std::atomic<CModStageChain*>& mailbox = slot.mailbox[box];
		CModStageChain* chain = mailbox.load(std::memory_order_acquire);
		if (chain == nullptr || !mailbox.compare_exchange_strong(chain, nullptr, std::memory_order_acq_rel))
			continue;
		// The main thread may have posted a newer chain after the key was read.
		if (chain->key.serves(key))
			return chain;
		giveBack(slot, chain);
	}
	return nullptr;
}

// Only into a box whose key is the chain's: the keys are the main thread's to write, and a box
// the main thread has posted to since keeps what it holds.
void CModStagePreparer::giveBack(CSlot& slot, CModStageChain* chain)
{
	for (int box = 0; box < CSlot::kBoxCount; ++box)
	{
		CModStageChain* empty = nullptr;
		if (slot.mailboxKey[box].load(std::memory_order_acquire) == chain->key.packed()
			&& slot.mailbox[box].compare_exchange_strong(empty, chain, std::memory_order_acq_rel))
			return;
	}
	retire(slot, chain);
}

// Tells the other attached slots that the leader goes to no octaves in this block. No chain is
// needed for that, so a mark with the leader's run count takes the place of a claim.
void CModStagePreparer::leadToNoOctave(const CSlot& slot)
{
	for (CSlot* other = m_slots.load(std::memory_order_acquire); other != nullptr; other = other->next)
		if (other != &slot && other->isAttached.load(std::memory_order_acquire))
		{
			other->emptyDueLeader = &slot;
			other->emptyDueRun = slot.runCount;
		}
}

// The leader runs first in every block it runs in: while its count stays, the block is the one
// it marked the slot in.
bool CModStagePreparer::takeEmptyDue(CSlot& slot)
{
	// The mark is cleared whatever the answer, so it is used once at most. A mark set at run count
	// 7 is stale when the leader already stands at 8.
	const CSlot* leader = std::exchange(slot.emptyDueLeader, nullptr);
	return leader != nullptr && leader->runCount == slot.emptyDueRun;
}

// Returns the slot's own chain only when every other attached slot has a chain for the key
// claimed, already runs one, or finds one in its mailbox. Otherwise it returns null and the caller
// keeps its present chain, so up- and down-sampling do not end up at different rates.
CModStageChain* CModStagePreparer::claimExchange(CSlot& slot, const CKey& key)
{
	CModStageChain* own = takeFromMailbox(slot, key);
	if (own == nullptr)
		return nullptr;
	bool isComplete = true;
	for (CSlot* other = m_slots.load(std::memory_order_acquire); other != nullptr; other = other->next)
	{
		if (other == &slot || !other->isAttached.load(std::memory_order_acquire))
			continue;
		if (other->claimed != nullptr && other->claimed->key.serves(key))
			continue;
		// The live chain counts only when nothing is claimed: a claimed chain for another key is
		// about to replace it.
		if (other->claimed == nullptr && CKey::unpack(other->liveKey.load(std::memory_order_acquire)).serves(key))
			continue;
		CModStageChain* chain = takeFromMailbox(*other, key);
		if (chain == nullptr)
		{
			isComplete = false;
			break;
		}
		// A claim for an earlier key was never linked in and is overtaken by this one.
		if (other->claimed != nullptr)
			retire(*other, other->claimed);
		other->claimed = chain;
	}
	if (isComplete)
		return own;
	// Nothing changes in this block: what was taken waits again.
	for (CSlot* other = m_slots.load(std::memory_order_acquire); other != nullptr; other = other->next)
		if (other != &slot && other->claimed != nullptr && other->claimed->key.serves(key))
		{
			giveBack(*other, other->claimed);
			other->claimed = nullptr;
		}
	giveBack(slot, own);
	return nullptr;
}

// Main thread ---------------------------------------------------------------------------------------

void CModStagePreparer::prepareDue(bool withParams)
{
	std::lock_guard guard(m_mutex);
	// Cleared before the slots are read, so a request or retirement that arrives during the work
	// sets the flag again and is not lost.
	m_isDue.store(false, std::memory_order_release);
	// Up-samplers go first, because predicting a down-sampler's input uses the output latency of
	// the up-sampling chain just posted.
	for (const bool upsampling : {true, false})
		for (CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
			if (slot->recipe.isUpsampler == upsampling)
				prepareSlot(*slot, withParams);
	destroyRetiredLocked();
}

// Works from the values the graph processes with instead of the user's, and passes true so that
// the filter switches are primed without a snapshot of the user's choice.
void CModStagePreparer::prepareForProcessing()
{
	std::lock_guard guard(m_mutex);
	for (const bool upsampling : {true, false})
		for (CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
		{
			CKey key;
			if (slot->recipe.isUpsampler == upsampling && slot->isAttached.load(std::memory_order_acquire)
				&& processingKey(*slot, key))
				ensureChain(*slot, key, CSlot::kRequestBox, true);
		}
	destroyRetiredLocked();
}

void CModStagePreparer::forgetRequests()
{
	// Chains already retired are not touched; they stay listed until a later call destroys them.
	std::lock_guard guard(m_mutex);
	for (CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
		slot->request.store(-1, std::memory_order_release);
	m_isDue.store(false, std::memory_order_release);
}

void CModStagePreparer::destroyRetired()
{
	std::lock_guard guard(m_mutex);
	destroyRetiredLocked();
}

void CModStagePreparer::destroyRetiredLocked()
{
	for (CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
		destroyList(slot->retired.exchange(nullptr, std::memory_order_acquire));
}

bool CModStagePreparer::paramsKey(const CSlot& slot, CKey& key)
{
	if (slot.modeParam == nullptr && slot.hostModeParam == nullptr)
		return false;
	const std::int32_t group = slot.recipe.group;
	// A missing mode parameter counts as 1 and a missing host mode as 0. Negative results become 0
	// stages, and then the filter index is -1, since a chain without stages has no filter to
	// choose.
	key.stages = std::max(
		CModResampler::targetStages(currentInteger(slot.modeParam, group, 1), currentInteger(slot.hostModeParam, group, 0)), 0);
	key.filterIndex = key.stages > 0 ? currentInteger(slot.filterParam, group, -1) : -1;
	return true;
}

bool CModStagePreparer::processingKey(const CSlot& slot, CKey& key)
{
	if (slot.modeParam == nullptr && slot.hostModeParam == nullptr)
		return false;
	const std::int32_t group = slot.recipe.group;
	key.stages = std::max(CModResampler::targetStages(processingInteger(slot.modeParam, group, 1),
							  processingInteger(slot.hostModeParam, group, 0)),
		0);
	key.filterIndex = key.stages > 0 ? processingInteger(slot.filterParam, group, -1) : -1;
	return true;
}

void CModStagePreparer::prepareSlot(CSlot& slot, bool withParams)
{
	CKey key;
	// Parameters and requests post to separate boxes, so a chain built for the one does not push
	// out a chain waiting for the other.
	if (withParams && paramsKey(slot, key))
		ensureChain(slot, key, CSlot::kParamsBox, false);
	const std::int32_t requested = slot.request.exchange(-1, std::memory_order_acq_rel);
	if (requested >= 0)
		ensureChain(slot, CKey::unpack(requested), CSlot::kRequestBox, false);
}

// A chain that waits counts only while it was primed for the input now expected (a new sample
// rate, channel layout or latency makes it anew).
void CModStagePreparer::ensureChain(CSlot& slot, const CKey& key, int box, bool withProcessingValues)
{
	// The running chain already fits, so nothing has to wait for this key.
	if (CKey::unpack(slot.liveKey.load(std::memory_order_acquire)).serves(key))
		return;
	CModStageChain::CFormat format;
	const bool isPredicted = predictFormat(slot, key, format);
	for (int i = 0; i < CSlot::kBoxCount; ++i)
		if (slot.mailbox[i].load(std::memory_order_acquire) != nullptr && slot.postedKey[i].serves(key)
			&& (!isPredicted || (slot.isPostedPrimed[i] && slot.postedFormat[i] == format)))
			return;
	// Without a published format the chain is posted unprimed. Once a format can be predicted, the
	// check above no longer accepts that chain and a primed one is built.
	CModStageChain* chain = CModStageChain::build(slot.recipe, key, slot.stageCounter);
	m_builtChains.fetch_add(1, std::memory_order_relaxed);
	if (isPredicted)
	{
		if (!withProcessingValues)
			chain->takeChoiceSnapshots();
		chain->prime(format);
	}
	slot.isPostedPrimed[box] = isPredicted;
	slot.postedFormat[box] = format;
	if (!slot.isFilterParamSearched && chain->firstWorking() != nullptr)
		findFilterParam(slot, *chain);
	// Taken from the chain and not from the argument: priming replaces filterIndex with the choice
	// the switch really made, for example when the key asked for -1 because the filter parameter
	// was not yet known.
	slot.postedKey[box] = chain->key;
	slot.postedOutputLatency[box] = chain->outputLatency;
	// The key goes out before the chain. A reader may therefore pair the new key with the old
	// chain for a moment, which is why takeFromMailbox checks the chain's own key again.
	slot.mailboxKey[box].store(chain->key.packed(), std::memory_order_release);
	// The exchange returns a chain only if the audio thread has not taken it, so it can be
	// destroyed at once.
	destroyList(slot.mailbox[box].exchange(chain, std::memory_order_acq_rel));
}

// The parameter's name follows from the first switch's stage name, so it can be looked up only
// after a chain with a switch exists. The search then counts as done even if nothing was found; a
// chain without a switch leaves it open for the next one.
void CModStagePreparer::findFilterParam(CSlot& slot, const CModStageChain& chain)
{
	CAudioParamCollector* collector = slot.recipe.context != nullptr ? slot.recipe.context->collector : nullptr;
	for (const CModProcessSeq::CStage* stage : chain.stages)
		if (dynamic_cast<const CModProcessSwitch*>(stage->process) != nullptr)
		{
			const CString paramName = stage->name + ".index";
			if (collector != nullptr && collector->isRemapped(paramName))
				slot.filterParam = collector->getRemappedParam(paramName);
			slot.isFilterParamSearched = true;
			return;
		}
}

// An up-sampler's input stays as it is; a down-sampler's comes at the new high rate, with the
// latency the up-sampling chain of the same mode adds or takes away.
bool CModStagePreparer::predictFormat(const CSlot& slot, const CKey& key, CModStageChain::CFormat& format) const
{
	double baseRate = 0.0;
	std::int32_t outputLatency = 0;
	if (!slot.readFormat(format, baseRate, outputLatency))
		return false;
	if (slot.recipe.isUpsampler)
		return true;
	// Two stages make an octave: at a base rate of 48000, 4 stages give 2 octaves and 48000 * 4 =
	// 192000.
	format.sampleRate = baseRate * double(1 << std::clamp(key.stages / 2, 0, 6));
	// The published latency contains that of the running up-sampling chain, so only the difference
	// is added: 50 at the input, with 40 live and 100 for the new chain, gives 110.
	format.latency = std::max(format.latency + upsamplingShift(key), 0);
	return true;
}

// The first up-sampler on the list decides. The shift is 0 when its format is unknown, its running
// chain already serves the key, or no chain for the key waits in its boxes.
std::int32_t CModStagePreparer::upsamplingShift(const CKey& key) const
{
	for (const CSlot* slot = m_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next)
	{
		if (!slot->recipe.isUpsampler)
			continue;
		CModStageChain::CFormat input;
		double baseRate = 0.0;
		std::int32_t liveOutput = 0;
		if (!slot->readFormat(input, baseRate, liveOutput)
			|| CKey::unpack(slot->liveKey.load(std::memory_order_acquire)).serves(key))
			return 0;
		for (int i = 0; i < CSlot::kBoxCount; ++i)
			if (slot->mailbox[i].load(std::memory_order_acquire) != nullptr && slot->postedKey[i].serves(key))
				return slot->postedOutputLatency[i] - liveOutput;
		return 0;
	}
	return 0;
}

} // namespace zem
