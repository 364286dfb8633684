#pragma once

#include "Audio/Processes/CModStageChain.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zem {

class CAudioParam;
class CAudioParamCollector;

// Builds the oversampling chains of one plug-in instance on the main thread, so that a change of
// the oversampling mode or of the filter choice costs the audio thread nothing but relinking.
// Every resampler of the instance has a slot, found by its full name, that outlives it (a
// resampler may leave the graph and return with its container's bypass state):
// - the audio thread publishes the slot's input format, asks for the chain it wants and, at a
//   block boundary, takes a prepared chain out of one of the slot's two mailboxes, handing its
//   old chain back on the slot's retired list;
// - the main thread (prepareDue) builds and primes the chains that are wanted, posts them and
//   destroys what came back. One mailbox holds the chain the parameters' current values choose
//   (ready before the values reach processing), the other the chain the audio thread asked for
//   (what processing has now), so that neither replaces the other while the values travel.
// Nothing the audio thread does here in real time blocks: mailboxes, lists, requests and formats
// are atomics. Building is serialised by a mutex, since the main thread, the engine's own task
// thread (when no host loop drives the main thread) and, in offline processing, the audio thread
// build.
class CModStagePreparer
{
public:
	using CKey = CModStageChain::CKey;

	class CSlot
	{
	public:
		// Audio thread: the input format of the resampler (after a relink or a swap): its base
		// rate (the rate at the resampler's low-rate side), its input latency and the latency at
		// its output.
		void publishFormat(const CModStageChain::CFormat& input, double baseRate, std::int32_t outputLatency);
		// Any thread: the last published format; false before the first.
		bool readFormat(CModStageChain::CFormat& input, double& baseRate, std::int32_t& outputLatency) const;

		CString name;
		// Written before the slot is published, constant afterwards.
		CModStageChain::CRecipe recipe;
		CAudioParam* modeParam = nullptr;
		CAudioParam* hostModeParam = nullptr;
		// The filter switches' choice parameter, found by the main thread once a chain exists.
		CAudioParam* filterParam = nullptr;
		bool isFilterParamSearched = false;

		// kParamsBox: the chain for the parameters' current values; kRequestBox: the chain the
		// audio thread asked for.
		static constexpr int kParamsBox = 0;
		static constexpr int kRequestBox = 1;
		static constexpr int kBoxCount = 2;
		std::atomic<CModStageChain*> mailbox[kBoxCount] = {};
		// The packed key of each mailbox's chain (-1 when empty), for checks that must not read
		// a chain the main thread may replace.
		std::atomic<std::int32_t> mailboxKey[kBoxCount] = {};
		std::atomic<CModStageChain*> retired{nullptr};
		// Audio thread: the chain an exchange took out of a mailbox for this slot's resampler, which
		// takes it in when it runs next in the same block (null when none).
		CModStageChain* claimed = nullptr;
		// Audio thread: the runs of this slot's resampler so far, counted at the start of each.
		std::uint32_t runCount = 0;
		// Audio thread: the leading resampler (`emptyDueLeader`, in its run `emptyDueRun`) went
		// back to no octave; this slot's resampler follows it when it runs next in the same block,
		// so that no process behind them gets blocks of two rates at once (takeEmptyDue).
		const CSlot* emptyDueLeader = nullptr;
		std::uint32_t emptyDueRun = 0;
		// A packed key the audio thread waits for; -1 when none.
		std::atomic<std::int32_t> request{-1};
		// The packed key of the running chain, and whether a resampler runs in the slot.
		std::atomic<std::int32_t> liveKey{0};
		std::atomic<bool> isAttached{false};
		std::atomic<std::int32_t> stageCounter{0};
		CSlot* next = nullptr;

		// Main thread: the key, primed input (when it was primed) and output latency of the chain
		// last posted to each mailbox.
		CKey postedKey[kBoxCount] = {{-1, -1}, {-1, -1}};
		bool isPostedPrimed[kBoxCount] = {};
		CModStageChain::CFormat postedFormat[kBoxCount];
		std::int32_t postedOutputLatency[kBoxCount] = {};

	private:
		std::atomic<std::uint32_t> m_formatVersion{0};
		std::atomic<std::int32_t> m_channelCount{0};
		std::atomic<std::int32_t> m_keys[CAudioProcessPort::kMaxChannels] = {};
		std::atomic<std::int32_t> m_groups[CAudioProcessPort::kMaxChannels] = {};
		std::atomic<double> m_sampleRate{0.0};
		std::atomic<double> m_baseRate{0.0};
		std::atomic<std::int32_t> m_latency{0};
		std::atomic<std::int32_t> m_outputLatency{0};
	};

	CModStagePreparer() = default;
	// After the graph is gone: frees every slot and the chains they still hold.
	~CModStagePreparer();
	CModStagePreparer(const CModStagePreparer&) = delete;
	CModStagePreparer& operator=(const CModStagePreparer&) = delete;

	// The thread that builds the graph (the audio thread once processing runs): the slot of the
	// resampler named `name`, created with `recipe` and the parameters on first use.
	CSlot* attach(const CString& name, const CModStageChain::CRecipe& recipe, CAudioParam* modeParam,
		CAudioParam* hostModeParam);

	// Audio thread: asks for `key` and hands back a chain.
	void request(CSlot& slot, const CKey& key);
	void retire(CSlot& slot, CModStageChain* chain);
	// Audio thread: whether the resampler of `slot` may start an exchange. The resamplers of one
	// block change together, so the one that runs first in a block decides for all: an up-sampler
	// (its output feeds the down-samplers), or a down-sampler where no up-sampler is attached.
	bool leadsExchanges(const CSlot& slot) const;
	// Audio thread: every attached slot that does not run `key` yet gets a chain for it out of its
	// mailboxes (for `slot` itself, the one returned), so that none can be replaced or destroyed
	// before its resampler takes it in. All or nothing: null when one of them has none waiting.
	CModStageChain* claimExchange(CSlot& slot, const CKey& key);
	// Audio thread: the resampler of `slot` (the leading one) runs no octave from this block on;
	// every other attached slot's resampler is told to do the same when it runs next in this block.
	void leadToNoOctave(const CSlot& slot);
	// Audio thread, as the resampler of `slot` runs: whether the leading resampler went back to no
	// octave in this block. The mark is cleared; one from an earlier block (this resampler did not
	// run in it) is dropped: the leader has run again since, and may have taken another level.
	static bool takeEmptyDue(CSlot& slot);
	bool isDue() const { return m_isDue.load(std::memory_order_acquire); }

	// Main thread: for every slot, the chain the parameters' current values choose and the one its
	// resampler asked for built, primed and posted unless they run or wait already; then whatever
	// came back is destroyed. Up-sampling slots go first: a down-sampling chain is primed with the
	// latency the up-sampling chain of its mode brings.
	// withParams false: only the chains the audio thread asked for (a parameter's lock is taken
	// only to read the filter choice of a chain that is built here without one).
	void prepareDue(bool withParams = true);

	// Audio thread in offline processing, at the first slice of a host block and at every slice
	// events changed values in: every resampler finds the chain its processing values choose
	// waiting, built here when none is (the thread may wait: offline processing has no deadline),
	// so that all of them change in this slice.
	void prepareForProcessing();

	// Main thread: requests are dropped (after blocks that only warmed the graph up).
	void forgetRequests();

	// Main thread: the chains waiting on the retired lists are destroyed.
	void destroyRetired();

	// Any thread: the slot of the resampler named `name` (null when none attached yet).
	const CSlot* findSlot(const CString& name) const;
	// Any thread: whether an attached resampler's running chain has octaves. A resampler out of
	// the graph keeps the chain it left with; one that returned runs no octave until the chain
	// of its new level comes.
	bool runsOctaves() const;

	// The chains built so far, for checks.
	std::int32_t builtChainCount() const { return m_builtChains.load(std::memory_order_relaxed); }

private:
	void prepareSlot(CSlot& slot, bool withParams);
	// Builds, primes and posts the chain for `key` into mailbox `box`, unless it runs or waits.
	// withProcessingValues: the caller is the audio thread (offline), and the chain's switches
	// choose by the processing values they are bound to, its own; else by a snapshot of the
	// user's values.
	void ensureChain(CSlot& slot, const CKey& key, int box, bool withProcessingValues);
	static void findFilterParam(CSlot& slot, const CModStageChain& chain);
	// The key the parameters' current values choose; false when the slot knows no parameter.
	static bool paramsKey(const CSlot& slot, CKey& key);
	// The key the parameters' processing values choose (audio thread); false as paramsKey.
	static bool processingKey(const CSlot& slot, CKey& key);
	void destroyRetiredLocked();
	// Audio thread: the chain for `key` out of one of the slot's mailboxes, or null.
	CModStageChain* takeFromMailbox(CSlot& slot, const CKey& key);
	// Audio thread: a claimed chain back into an empty mailbox, else on the retired list.
	void giveBack(CSlot& slot, CModStageChain* chain);
	// The resampler's input in the mode of `key`, from its last published format.
	bool predictFormat(const CSlot& slot, const CKey& key, CModStageChain::CFormat& format) const;
	// The change of the latency at the up-sampler's output that its chain for `key` brings.
	std::int32_t upsamplingShift(const CKey& key) const;

	std::atomic<CSlot*> m_slots{nullptr};
	std::atomic<bool> m_isDue{false};
	std::mutex m_mutex;
	std::atomic<std::int32_t> m_builtChains{0};
};

} // namespace zem
