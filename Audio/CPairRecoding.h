#pragma once

#include <cstdint>

namespace zem {

// The channel pairs an instance's M/S encoder began or ended coding at the first sample of the
// block it last ran: the processes between the coders whose modules hold states that depend on
// the form they hear (a triode stage, a filter's memories) turn them into the new form at that
// block's start (CAudioModule::recodePairWith), so the pair's two channels go on as the signal
// does rather than from what the other form left. Audio thread.
struct CPairRecoding
{
	static constexpr std::int32_t kMaxChanges = 8;

	struct CChange
	{
		std::int32_t firstKey = -1;
		std::int32_t secondKey = -1;
		// Left/right becomes mid/side (the pair was set); else the pair was taken away.
		bool toMidSide = false;
	};

	CChange changes[kMaxChanges];
	std::int32_t count = 0;
	// The encoder's input latency and rate when it switched: a process between the coders meets
	// the switched samples its own input latency less this later.
	std::int32_t latency = 0;
	double rate = 0.0;
	// Blocks the encoder has run its update in (counted after it), and the one the changes apply
	// from (0: none yet).
	std::uint64_t block = 0;
	std::uint64_t changedBlock = 0;

	// The encoder, in its update, which runs at the start of its block before the block is
	// counted: a change that applies from that block's first sample, where the encoder switches.
	void post(const CChange& change)
	{
		if (changedBlock != block + 1)
			count = 0;
		changedBlock = block + 1;
		if (count < kMaxChanges)
			changes[count++] = change;
	}
	// Whether the changes apply from the block now running.
	bool appliesNow() const { return changedBlock != 0 && changedBlock == block; }
};

} // namespace zem
