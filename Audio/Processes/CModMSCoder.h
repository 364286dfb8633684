#pragma once

#include "Audio/CAudioRoutingProcess.h"

#include <cstdint>

namespace zem {

// Converts chosen pairs of channels between left/right and mid/side; every other channel is
// handed on. Up to four pairs, "MS1" to "MS4", each formed by the first two channels whose
// "pairs" value names it. A decoder whose pairs change while playing switches each pair when
// the samples the encoder switched with the same change reach it, its input latency later: a
// new pair is decoded from then on, a pair that ends up to then, so no sample of the other form
// is decoded. The oversampling filters between the coders turn their memories into the new form
// where the encoder switches (linear-phase ones delay every frequency by their latency alike),
// so the form changes at that one sample. Audio thread, except binding and init.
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

	// A complete pair: port slots and channel keys of its first and second channel, and the
	// samples of the block from which (`from`) or up to which (`until`, -1: all) it is coded.
	struct CPair
	{
		std::int32_t first = -1;
		std::int32_t second = -1;
		std::int32_t firstKey = -1;
		std::int32_t secondKey = -1;
		std::int32_t from = 0;
		std::int32_t until = -1;
	};

	void bindParams() override;
	void reset() override;
	// Rebuilds the pair table when "pairs" or "bypass" changed or the channel layout did.
	void update() override;
	void process() override;

	// mid = (a + b) / 2, side = (a - b) / 2.
	static void encode(const double* a, const double* b, double* mid, double* side, std::int32_t count);
	// left = a + b, right = a - b.
	static void decode(const double* a, const double* b, double* left, double* right, std::int32_t count);

	CParamSlot params[kParamCount];
	// The pairs coded now or from a later sample, then those still coded up to a sample.
	CPair pairs[2 * kMaxPairs];
	std::int32_t pairCount = 0;
	// Port slots of the channels that belong to no complete pair.
	std::int32_t passThrough[kMaxEntries] = {};
	std::int32_t passThroughCount = 0;
	Coder coder = &encode;
	bool isDecoder = false;
	// A block ran since the coder was made or reset: a change then switches while playing.
	bool hasRun = false;

private:
	void rebuildPairs(bool isSwitchedWhilePlaying);
	// Fills `table` with the complete pairs "pairs" names now; the count.
	std::int32_t readPairs(CPair* table) const;
	std::int32_t slotOfKey(std::int32_t key) const;
	// Encoder, while playing: tells the processes between the coders which pairs "pairs" set or
	// took away against `before`.
	void postPairChanges(const CPair* before, std::int32_t beforeCount) const;
	void codePair(const CPair& pair);
	// Moves every pair on by the block just coded and drops those that ended.
	void listPassThrough();
	void advancePairs();
};

} // namespace zem
