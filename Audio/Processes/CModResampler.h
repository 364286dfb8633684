#pragma once

#include "Audio/Processes/CModProcessSeq.h"
#include "Audio/Processes/CModStageChain.h"
#include "Audio/Processes/CModStagePreparer.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;
class CModProcessSwitch;

// "audio:modResampler": the oversampling chain of one direction, one octave (rate stage and
// anti-image or anti-alias filter) per factor of two. "mode" (Auto;1X;2X;4X;8X) and
// "host-mode" choose the octave count; the chain grows and shrinks one stage at a time at the
// next block. Up-sampling chains grow at their end, down-sampling chains at their front, so the
// steep filters always run at twice the base rate.
// In an instance with a stage preparer (the engine's), a change of mode or filter choice is not
// built here: the preparer builds the whole new chain on the main thread, and the resampler
// takes it in at the start of a block, when every resampler of the instance has its chain, and
// hands the old one back. Only the chain of the block the resampler enters the graph in is built
// on the audio thread (with the resampler itself) when none was prepared, and offline the empty
// chain a resampler runs when it returns to the graph inside a host block (its octaves come with
// the next block). In real time a resampler that returns with a chain of another level runs an
// empty chain kept from its start until the exchange. Audio thread, except init and destruction.
class CModResampler final : public CModProcessSeq
{
public:
	// A chain from the preparer goes back to it, for the main thread to destroy.
	~CModResampler() override;

	// Main thread: resolves the shared stage and filter definitions.
	[[nodiscard]] CErrorChain* init() override;
	void bindParams() override;
	void reset() override;
	void update() override;
	void process() override;

	// Stages for a "mode" value M and a "host-mode" value H: 2 (M − 1) for M ≠ 0 and H ≥ 0,
	// else 2 |H|.
	static std::int32_t targetStages(std::int32_t mode, std::int32_t hostMode);

	bool isUpsampler = false;
	const CAudioProcessDefBase* stageDef = nullptr;
	const CAudioProcessDefBase* upFilterDef = nullptr;
	const CAudioProcessDefBase* downFilterDef = nullptr;
	const CAudioProcessDefBase* softFilterDef = nullptr;

private:
	using CKey = CModStageChain::CKey;

	void addOctave();
	// Audio thread: the chain's first interpolator fades its input in (up-sampling only).
	void fadeInFromRest();
	// Audio thread, before the block's input is gathered: takes in the chain that is wanted when
	// it is ready, else asks for it; true when the chain changed.
	bool followPreparedChains();
	// Audio thread: no octave from this block on (the empty chain), the chain for `wanted` asked
	// for; false when no octave runs already.
	bool runNoOctave(const CKey& wanted, bool isOffline);
	// A chain for `wanted` that waits in the slot's mailboxes, else one built here.
	CModStageChain* waitingOrNewChain(const CKey& wanted);
	void attachSlot();
	// The chain the processing values ask for, and the one that runs; the filter choice is the
	// first filter switch's (wanted and built).
	CKey wantedKey() const;
	CKey liveKey() const;
	CModProcessSwitch* firstSwitch() const;
	CModStageChain* takeWaitingChain(int box, const CKey& wanted);
	// The chain's first and last stage take over the sequence's routes; the old chain goes back.
	void swapIn(CModStageChain* chain);
	void noteRelinkWantedSince();
	// The input format and output latency for the preparer's priming.
	void publishFormat();
	std::int32_t outputLatency() const;

	CModStagePreparer* m_preparer = nullptr;
	CModStagePreparer::CSlot* m_slot = nullptr;
	// Owns the running stages when they come from the preparer (stages is then a view).
	CModStageChain* m_liveChain = nullptr;
	// An empty chain for a return to the graph in real time (null while it runs).
	CModStageChain* m_spareEmptyChain = nullptr;
	bool m_isFormatDue = false;
	// Set by reset (the resampler returns to the graph, or processing starts again) until it runs.
	bool m_isRestarting = false;
	// The environment's slice serial since which the running chain has not served the wanted key
	// (0: it serves it).
	std::uint64_t m_wantedSince = 0;

	const CAudioParamStorage* m_mode = nullptr;
	std::uint32_t m_modeMask = 0;
	const CAudioParamStorage* m_hostMode = nullptr;
	std::uint32_t m_hostModeMask = 0;
};

} // namespace zem
