#pragma once

#include "Audio/CAudioChannelSource.h"
#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;
class CAudioEnv;
class CAudioParamStorage;
class CAudioProcessBase;

// Base of every DSP module. The terminal process that owns it writes the fields below before
// each call; the module fills its parameter-flag table and storage pointers in
// regModuleParams and stores a buffer in every output record in process. Audio thread, except
// creation and destruction.
class CAudioModule : public CCheckedObject
{
public:
	static constexpr std::int32_t kMaxChannels = 16;

	// One output channel; process stores a new buffer (reference count 1) or an input buffer
	// with one more reference, which the terminal takes over.
	struct COutput
	{
		std::int32_t key = 0;
		std::int32_t group = 0;
		std::int32_t latency = 0;
		double* buffer = nullptr;
	};

	// One parameter key of a module: the bound values (null when the definition allocated none
	// under the key) and the module's own change flag, which the terminal sets before an update.
	struct CParamSlot
	{
		const CAudioParamStorage* storage = nullptr;
		std::uint8_t changed = 0;
	};

	CAudioModule() = default;
	virtual ~CAudioModule() = default;
	CAudioModule(const CAudioModule&) = delete;
	CAudioModule& operator=(const CAudioModule&) = delete;

	// After joining a slot (new, or reused and reset first), with rate, latency, inputs and
	// outputs set.
	virtual void init() {}
	virtual void reset() {}
	// At the start of a block, never during process: reads the parameters whose flags are
	// set (all of them on the first update).
	virtual void updateParams() {}
	virtual void process() = 0;
	// Audio thread, at the start of a block: whether work that the last updateParams handed off
	// the audio thread has come back (the module takes it over here). A terminal cross-fades to a
	// replacement module only once it is prepared; a reset hands over to a waiting replacement
	// at once, so a module that can be unprepared keeps polling in its own process.
	virtual bool pollPrepared() { return true; }
	// Processes this module and `next`, the next one in the terminal's run order, together
	// when the module class can (two channels of one filter overlap better than one after the
	// other); false when it did nothing and each runs on its own.
	virtual bool processWith(CAudioModule& next)
	{
		(void)next;
		return false;
	}
	// Once, right after creation: flag addresses by allocation index and storage pointers.
	virtual void regModuleParams() {}
	// Audio thread, after the first update of a module that a channel brought into its channel
	// group while playing: takes over what `donor` (a module of the same class that served the
	// channel in the group it left) holds of the signal, so the channel goes on where it was
	// instead of from rest. Modules that hold nothing of the signal ignore it.
	virtual void carryStateFrom(const CAudioModule& donor) { (void)donor; }
	// Audio thread, after the first update of a replacement that a smooth change of values made
	// for `replaced` (the two then cross-fade): takes over what must go on across the change
	// whatever the values (the bypass switch's way over from an old channel routing). Modules that
	// start afresh with new values ignore it.
	virtual void takeOverFrom(const CAudioModule& replaced) { (void)replaced; }
	// Whether a change of this module's values moves the level of what it delivers (a
	// threshold, a gain), as against only how fast it gets there. Read at a relink.
	virtual bool valuesSetLevel() const { return true; }
	// Audio thread, at the start of the block in which this module's channel and `second`'s
	// (a module of the same class in the same terminal) begin to arrive, at sample `at` of the
	// block, as an M/S pair (`toMidSide`: first mid = (L + R) / 2, second side = (L - R) / 2) or,
	// the pair taken away, as left and right again (L = M + S, R = M - S): both take states that
	// fit the new form, so neither goes on from what the other form left. A module that hands
	// states over at `at` itself does so in this block's process, where the first module runs
	// before the second. Modules that hold nothing of the signal ignore it. Behind a minimum-phase up-sampler
	// its filters recode their memories as well, so the new form comes at `at` there too.
	virtual void recodePairWith(CAudioModule& second, bool toMidSide, std::int32_t at)
	{
		(void)second;
		(void)toMidSide;
		(void)at;
	}

	// Room for flags of indices 0..count-1; new entries are null.
	void ensureParamFlags(std::int32_t count);
	void setParamFlag(std::int32_t index, std::uint8_t* flag);
	std::uint8_t* paramFlag(std::int32_t index) const { return index >= 0 && index < paramFlagCount ? paramFlags[index] : nullptr; }

	// In regModuleParams: points the key's change flag at the slot and asks the owning terminal
	// for the parameter the definition allocated under the key (the slot stays unbound without
	// an owner or such an allocation).
	void registerParam(std::int32_t key, CParamSlot& slot);
	// The slot's value for this module's group and element by the parameter reading rule; the
	// module's `unbound` value when the slot holds no values at all.
	double readParam(const CParamSlot& slot, double unbound) const;
	// Audio thread: a fresh buffer of `frames` doubles from the buffer cache.
	double* acquireOutput() const;
	// Audio thread: input i's buffer of the block; when the input carries none, `silence` is
	// filled with `frames` zeros and returned (it may be the output buffer of a per-sample kernel).
	const double* inputOrSilence(std::int32_t i, double* silence) const;
	// Whether the slot reads a value for this module's group and element.
	bool hasValue(const CParamSlot& slot) const;
	// Audio thread, at a module's first block: whether its terminal joins a stream that has played
	// (a bypass state switched it in while the signal plays), so nothing of it was heard yet.
	bool joinsPlayingStream() const;
	// The environment of the instance the owning process serves (null outside one).
	const CAudioEnv* ownerEnv() const;
	CAudioEnv* ownerEnv();
	// Samples of latency before the signal reaches the owning process (0 without one).
	std::int32_t ownerInputLatency() const;
	// Below this level a module that joins a playing stream takes its input for the silence a new
	// oversampling chain delivers over its latency: a linear-phase chain's first samples are its
	// filters' faint leading ripples, long before the signal.
	static constexpr double kStreamOnsetLevel = 1e-3;
	// In updateParams: the channel of input port `port` that carries this module's channel (null
	// without an owning terminal or such a channel).
	CAudioChannelSource* findPortInput(std::int32_t port) const;
	// Audio thread: an input buffer handed on as an output, with one more reference (null stays
	// null).
	static double* shareBuffer(double* buffer);
	// A switch is on from 0.5 up.
	bool readSwitch(const CParamSlot& slot, bool unbound) const { return readParam(slot, unbound ? 1.0 : 0.0) >= 0.5; }
	// The nearest integer, halves away from zero; NaN reads as 0, huge values saturate.
	std::int32_t readInteger(const CParamSlot& slot, std::int32_t unbound) const;

	CAudioProcessBase* owner = nullptr;
	void* contextData = nullptr;
	CAudioBufferCache* bufferCache = nullptr;
	std::int32_t group = 0;
	// -1 for a module that serves every channel of its terminal.
	std::int32_t channelKey = 0;
	std::int32_t element = 0;
	std::int32_t paramFlagCount = 0;
	std::int32_t paramFlagArraySize = 0;
	// Entry k: the module's own change flag of allocation index k. Eight inline, pooled beyond.
	CBuffer<std::uint8_t*> paramFlags;
	bool isFirstUpdate = false;
	bool isDirty = false;
	CAudioChannelSource* const* inputs = nullptr;
	std::int32_t inputCount = 0;
	COutput outputs[kMaxChannels];
	std::int32_t outputCount = 0;
	double sampleRate = 44100.0;
	std::int32_t latency = 0;
	std::int32_t frames = 0;
};

} // namespace zem
