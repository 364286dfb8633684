#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CBucketTable.h"
#include "Audio/Processes/CModProcessSeq.h"
#include "Core/CArray.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioProcessDefBase;
struct CAudioProcessContext;

// The stages of one oversampling chain as a unit that lives outside the graph until a resampler
// takes it in: built (and primed) on the main thread, linked in on the audio thread at a block
// boundary, handed back to the main thread for destruction. Its processes take every buffer from
// the chain's own cache, and their kernel frames and filter workspaces from the chain's own
// bucket table, so that the main thread can build and run them while the audio thread runs the
// graph (which takes from the instance's table), and the audio thread finds both warm.
class CModStageChain
{
public:
	// What a chain is built for: its stage count and the filter switches' choice (-1 when the
	// chain holds no switch, so that any choice fits).
	struct CKey
	{
		std::int32_t stages = 0;
		std::int32_t filterIndex = -1;

		bool operator==(const CKey&) const = default;
		// Whether a chain built for this key serves a resampler that wants `wanted`.
		bool serves(const CKey& wanted) const
		{
			return stages == wanted.stages && (filterIndex < 0 || wanted.filterIndex < 0 || filterIndex == wanted.filterIndex);
		}
		std::int32_t packed() const { return stages * 256 + filterIndex + 1; }
		static CKey unpack(std::int32_t value) { return CKey{value / 256, value % 256 - 1}; }
	};

	// What building needs to know of the resampler: all of it stays valid while the graph lives.
	struct CRecipe
	{
		bool isUpsampler = false;
		const CAudioProcessDefBase* stageDef = nullptr;
		const CAudioProcessDefBase* upFilterDef = nullptr;
		const CAudioProcessDefBase* downFilterDef = nullptr;
		const CAudioProcessDefBase* softFilterDef = nullptr;
		const CAudioProcessContext* context = nullptr;
		std::int32_t group = 0;
		std::int32_t element = 0;
		// The resampler's full name, the stage names' prefix.
		CString name;
	};

	// The input a chain is primed for: the resampler's port-0 channels, rate and latency.
	struct CFormat
	{
		std::int32_t channelCount = 0;
		std::int32_t keys[CAudioProcessPort::kMaxChannels] = {};
		std::int32_t groups[CAudioProcessPort::kMaxChannels] = {};
		double sampleRate = 0.0;
		std::int32_t latency = 0;

		bool operator==(const CFormat& other) const;
	};

	// Base-rate lengths above this do not occur: the engine cuts host blocks into slices of at
	// most 512 samples.
	static constexpr std::int32_t kMaxBaseFrames = 512;

	CModStageChain();
	// Destroys the stages, last first. Main thread once handed back (or whichever thread built a
	// chain that never ran).
	~CModStageChain();
	CModStageChain(const CModStageChain&) = delete;
	CModStageChain& operator=(const CModStageChain&) = delete;

	// Any thread that owns the chain: the stages for `key`, connected to each other in running
	// order, numbered from `counter` (which advances). Up-sampling: interpolator and steep filter,
	// then interpolator and soft filter per further octave; down-sampling: per octave above the
	// first a soft filter and a decimator, last the steep filter and the final decimator. A stage
	// whose process cannot be built is logged and left out of the links.
	static CModStageChain* build(const CRecipe& recipe, const CKey& key, std::atomic<std::int32_t>& counter);

	// Main thread, before the chain is handed over: runs silent blocks through the stages with
	// `format` at their input (base-rate lengths of every buffer size class up to
	// kMaxBaseFrames), so that the chain's modules, kernels, delay pages and buffers exist, then
	// resets them to their initial state. Records the output latency.
	void prime(const CFormat& format);
	// A thread other than the audio thread, before priming: the filter switches' first build takes
	// the choice the user's values make now, not the processing values the audio thread writes
	// while the chain is primed (CModProcessSwitch::takeChoiceSnapshot).
	void takeChoiceSnapshots();

	// The thread that owns the chain: whether the audio thread's parameter changes mark the
	// stages. A chain is built holding them (its builder runs it aside); the resampler lets them
	// go when it takes the chain in, and holds them again before it hands the chain back.
	void holdParamMarks(bool isHeld);

	// The first and last stage with a process (null when none).
	CAudioProcessBase* firstWorking() const;
	CAudioProcessBase* lastWorking() const;

	CKey key;
	bool isUpsampler = false;
	CArray<CModProcessSeq::CStage*> stages;
	CAudioBufferCache cache;
	// The store behind the stages' kernels, used by whichever thread owns the chain.
	CBucketTable table;
	// The instance's context with the chain's own table; the stages point to it.
	CAudioProcessContext context;
	// The latency at the chain's output for the primed input format.
	std::int32_t outputLatency = 0;
	bool isPrimed = false;
	// The primed input (valid when isPrimed).
	CFormat primedFormat;
	// Chains handed back wait on a list.
	CModStageChain* next = nullptr;

private:
	void addStage(const CRecipe& recipe, const char* stageName, const CAudioProcessDefBase* definition, std::int32_t number);
	void linkStages();
	void runSilentBlock(CAudioProcessBase& feeder, CAudioProcessBase& probe, std::int32_t frames);
};

} // namespace zem
