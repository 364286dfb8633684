#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioFilterGen;
class CAudioFilterGenArray;
class CBucketTable;
struct MIRVOKernelInfo;

// One channel of a recursive filter: the stages the chosen generator designs, each run by its
// kernels on its own state. A change of "index" replaces every stage (the terminal cross-fades
// from the old module); value changes glide the running states to the new coefficients.
// Without stages the input passes unchanged. A relink at the rate the stages were designed for,
// with the design unchanged (the channel moved to another group), keeps them running. A module
// whose terminal joins a stream that has played (its path switched in while the signal plays)
// eases its input in (see startOnset). Audio thread, except the one-time set-up, which reads the
// definition in the module's first init.
class CModFilterIIRModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyIndex = 0,
	};

	// One stage's state on this channel and the kernels that run it.
	struct IIRKernelStage
	{
		void* state = nullptr;
		MIRVOKernelSet kernels;
	};

	~CModFilterIIRModule() override;

	void regModuleParams() override;
	void init() override;
	void reset() override;
	void updateParams() override;
	void process() override;
	// Two channels of a lone half-band stage run side by side.
	bool processWith(CAudioModule& next) override;
	// The filter that served the channel in the group it left, of the same design at this rate:
	// its stages' memories go on here.
	void carryStateFrom(const CAudioModule& donor) override;
	// The memories of the pair's channels map as its samples do (half sum and half difference,
	// or sum and difference) at sample `at`; a design without mapped memories keeps them, and so
	// does a pair set whose new form comes spread.
	void recodePairWith(CAudioModule& second, bool toMidSide, std::int32_t at) override;

	// The invoker side of a kernel frame; `context` may be null (a frame on the stack serves).
	static void runStateKernel(CBucketTable* context, const MIRVOKernelInfo* kernel, std::int32_t count, void* state,
		double* coefficients, double sampleRate);
	static void runProcessKernel(CBucketTable* context, const MIRVOKernelInfo* kernel, std::int32_t count,
		double* output, void* state, double* input);

	bool needsSetup = true;
	CAudioFilterGenArray* genArray = nullptr;
	CParamSlot indexParam;
	// Generator value name → position, and the bound values by position.
	CTreeMap<CString, std::int32_t> paramNames;
	CArray<const CAudioParamStorage*> genParams;
	std::uint8_t genParamsChanged = 0;
	// The values of the last generation, by position.
	CArray<double> values;
	bool firstUpdate = true;
	std::int32_t curIndex = 0;
	// The rate the running stages were designed for.
	double designRate = 0.0;
	CAudioFilterGen* curGenerator = nullptr;
	CAudioFilterChain chain;
	CArray<IIRKernelStage> runStages;
	// The parity of the output samples a decimator behind the owner keeps while a half-band
	// stage computes only those; -1 while every sample is computed.
	std::int32_t keptPhase = -1;
	// The first block since the module was made or reset is still to come.
	bool isFirstBlock = true;
	// The onset of a module that joined a playing stream: samples it may still wait for the
	// signal (a new oversampling chain delivers silence over its latency), samples of the ease
	// done, and its length (0: none).
	std::int32_t onsetWait = 0;
	std::int32_t onsetDone = 0;
	std::int32_t onsetLength = 0;
	// The stages have filtered the stream since the module was made or reset. A relink to another
	// rate designs them anew from rest while the signal plays on: they ease in as at a join.
	bool hasFiltered = false;
	// The most stages whose memories a pair maps inside a block (more map at its start).
	static constexpr std::int32_t kMaxHandOverStages = 16;
	static constexpr std::int32_t kMaxStageMemories = 4;

private:
	// A pair whose new form arrives inside this block, at handOverAt (-1: none): the first
	// module (pairReceiver set) took the new form at the block's start and hands its stages'
	// memories at handOverAt to the second (pairDonor set), which maps its own with them there
	// (scaled by handOverScale). Set at the block's start, done by the end of its process.
	std::int32_t handOverAt = -1;
	CModFilterIIRModule* pairReceiver = nullptr;
	CModFilterIIRModule* pairDonor = nullptr;
	double handOverScale = 1.0;
	double handOverMemories[kMaxHandOverStages][kMaxStageMemories] = {};
	bool hasHandOver = false;
	double* memoriesOf(std::int32_t stage) const;
	// At handOverAt, after stage `stage` ran up to it.
	void handOverStage(std::int32_t stage);
	void endHandOver();
	// Stage k over the block's samples [from, from + count).
	void runStageSpan(std::int32_t k, double* out, double* in, std::int32_t from, std::int32_t count);
	void setUp();
	CBucketTable* kernelContext() const;
	bool readValues(double* into) const;
	// Stages and run stages dropped: the module passes audio through.
	void clearStages();
	void releaseRunStages(std::int32_t from);
	void regenerate();
	// Whether the running stages were designed at this rate from `current` and the chosen index.
	bool keepsDesign(const double* current, std::int32_t count) const;
	bool hasSameDesign(const CModFilterIIRModule& other) const;
	// The stage's coefficients in one buffer: its packed buffer with one more reference, or a
	// temporary buffer of the cache. Released by the caller.
	double* coefficientsOf(const CAudioFilterStage& stage);
	void* stateBuffer(IIRKernelStage& run);
	// The kept parity for this block (-1: all samples): a lone half-band stage whose output a
	// decimator reads. It keeps the samples of odd index exactly when its input latency, which
	// the IIR stages leave as it is, is odd.
	std::int32_t decimatedPhase() const;
	void runStage(std::int32_t k, double* out, double* in);
	// The states of every stage as after a reset.
	void restartStates();
	// At the first block after a reset: a terminal that joins a stream that has played eases in.
	void noteFirstBlock();
	// Stages that start from rest in a signal that plays would ring at its step from their
	// silence: the stages get the input faded in (a raised cosine over the terminal's cross-fade
	// length, from its first sound once the terminal's input latency of silence has passed at the
	// latest) and the rest of the input passes beside them, so the output glides from the input to
	// the filtered signal without the ringing.
	void startOnset();
	bool isEasingIn() const { return onsetDone < onsetLength; }
	// The input scaled by the onset's fade, into `faded`.
	void easeIn(double* faded, const double* input);
	void updateKeptPhase();
	// A lone stage with an input buffer: the case two modules may run together.
	bool canPair() const;
};

} // namespace zem
