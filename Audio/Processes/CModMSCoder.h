#pragma once

#include "Audio/CAudioRoutingProcess.h"

#include <cstdint>

namespace zem {

// Converts chosen pairs of channels between left/right and mid/side; every other channel is
// handed on. Up to four pairs, "MS1" to "MS4", each formed by the first two channels whose
// "pairs" value names it. Audio thread, except binding and init.
class CModMSCoder : public CAudioRoutingProcess
{
public:
	enum : std::int32_t
	{
		kParamPairs = 0,
		kParamMode = 1,
		kParamBypass = 2,
		kParamCount = 3,
	};
	static constexpr std::int32_t kMaxPairs = 4;

	using Coder = void (*)(const double* a, const double* b, double* first, double* second, std::int32_t count);

	// A complete pair: port slots of its first and second channel.
	struct CPair
	{
		std::int32_t first = -1;
		std::int32_t second = -1;
	};

	void bindParams() override;
	// Rebuilds the pair table when "pairs" or "bypass" changed or the channel layout did.
	void update() override;
	void process() override;

	// mid = (a + b) / 2, side = (a - b) / 2.
	static void encode(const double* a, const double* b, double* mid, double* side, std::int32_t count);
	// left = a + b, right = a - b.
	static void decode(const double* a, const double* b, double* left, double* right, std::int32_t count);

	CParamSlot params[kParamCount];
	CPair pairs[kMaxPairs];
	std::int32_t pairCount = 0;
	// Port slots of the channels that belong to no complete pair.
	std::int32_t passThrough[kMaxEntries] = {};
	std::int32_t passThroughCount = 0;
	Coder coder = &encode;

private:
	void rebuildPairs();
};

} // namespace zem
