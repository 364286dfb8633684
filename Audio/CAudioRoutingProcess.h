#pragma once

#include "Audio/CAudioChannelFormat.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CDenormalNoise.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// Base of the plain processes that decide which channel carries which buffer (coders, routers,
// side-chain selectors, junctions): bound per-channel parameters, the published output
// channel list, hand-over of buffers and a noise generator for channels that would be silent.
// Audio thread, except binding and init (main thread).
class CAudioRoutingProcess : public CAudioProcessBase
{
public:
	// Fixed tables: a process routes at most this many channels.
	static constexpr std::int32_t kMaxEntries = 16;

	// A parameter bound by allocation index: its values and the change mask the collector sets.
	struct CParamSlot
	{
		const CAudioParamStorage* storage = nullptr;
		std::uint32_t mask = 0;
	};

	// Main thread: seeds the noise generator.
	[[nodiscard]] CErrorChain* init() override;

	// How many per-channel values the slot holds (elements of group 0, or its defaults); 0 for
	// none.
	static std::int32_t valueCount(const CParamSlot& slot);
	// Element `element` of group `group` by the reading rule, `fallback` when there is none.
	static double valueAt(const CParamSlot& slot, std::int32_t group, std::int32_t element, double fallback);
	// The same to the nearest integer, halves away from zero (NaN reads as 0).
	static std::int32_t integerAt(const CParamSlot& slot, std::int32_t group, std::int32_t element, std::int32_t fallback);

	CDenormalNoise noise;

protected:
	void bindSlot(std::int32_t index, CParamSlot& slot) { bindParamByIndex(index, &slot.storage, &slot.mask); }
	// The output channels become `count` entries of `format` at the input rate and latency.
	void publishChannels(const CAudioChannelFormat* format, std::int32_t count);
	// The output channels become the input port's channels (identifiers and order).
	void publishInputChannels();
	// Input buffers handed on unchanged: one more reference for the outputs.
	void handOn(std::int32_t key, double* buffer);
	// A buffer of the block's length from the cache (reference count 1).
	double* acquireBlock();
	// A fresh buffer of anti-denormal noise.
	double* noiseBlock();
};

} // namespace zem
