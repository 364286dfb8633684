#pragma once

#include "Audio/CAudioChannelSource.h"
#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;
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

	CAudioModule() = default;
	virtual ~CAudioModule() = default;
	CAudioModule(const CAudioModule&) = delete;
	CAudioModule& operator=(const CAudioModule&) = delete;

	// After joining a slot (new or reused), with rate, latency, inputs and outputs set.
	virtual void init() {}
	virtual void reset() {}
	// At the start of a block, never during process: reads the parameters whose flags are
	// set (all of them on the first update).
	virtual void updateParams() {}
	virtual void process() = 0;
	// Once, right after creation: flag addresses by allocation index and storage pointers.
	virtual void regModuleParams() {}

	// Room for flags of indices 0..count-1; new entries are null.
	void ensureParamFlags(std::int32_t count);
	void setParamFlag(std::int32_t index, std::uint8_t* flag);
	std::uint8_t* paramFlag(std::int32_t index) const { return index >= 0 && index < paramFlagCount ? paramFlags[index] : nullptr; }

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
