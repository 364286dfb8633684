#pragma once

#include <cstdint>

namespace zem {

// The way over from one channel routing to another for one output channel, where the processed
// signal and the unprocessed input meet (the bypass switch). When channels move between channel
// groups or are coded as mid and side while playing, each group's compressor meets a signal its
// envelope did not follow: a channel that leaves a linked group jumps to its own gain, one that
// becomes the side of a pair goes on from the gain the right channel had. So the old routing's
// sound goes on for a while, told from the input by what it made of it just before the change: the
// output over the last kFitSeconds as a short filter of this channel's input and its neighbour's
// (the other channel of its stereo pair, which the mid and side mix in), fitted by least squares;
// where the triode stages colour the output, the squares and the product of the two inputs at
// their last few samples join the filter (the stages' even harmonics and the slow shift of their
// operating point, which no linear filter tells). The filter's error at the last sample heard
// dies away over kJoinSeconds, so the old sound goes on from where the output was.
// That sound holds until the samples of the new routing have come through and its level has
// settled, then it fades into the output of the new routing over kFadeSeconds (short: where a
// routing turns a channel's polarity, a longer fade passes through silence). Audio thread; it
// keeps the memories of both signals (all fixed in size, nothing allocates).
class CRoutingBridge
{
public:
	// Taps per input channel of the fitted filter (the minimum-phase half-bands' delay at the low
	// frequencies lies well inside).
	static constexpr std::int32_t kTaps = 8;
	static constexpr std::int32_t kInputs = 2;
	// Taps of the squares and of the product of the two inputs.
	static constexpr std::int32_t kProductTaps = 4;
	static constexpr std::int32_t kProducts = 3;
	static constexpr std::int32_t kUnknowns = kTaps * kInputs + kProductTaps * kProducts;
	static constexpr double kFitSeconds = 0.03;
	static constexpr double kHoldSeconds = 0.002;
	static constexpr double kFadeSeconds = 0.005;
	// The time constant over which the fitted filter's error at the change dies away.
	static constexpr double kJoinSeconds = 0.0005;
	// After the hold the old sound goes on until the new routing's level has settled (kSteadyWindows
	// of its 10 ms windows running within kSteadyDb of each other: 60 ms, as a triode stage that met
	// a new level may hold steady for a few windows before its operating point moves), at most
	// kMaxWaitSeconds after the time the new routing is known to move on its own (see start).
	static constexpr double kWindowSeconds = 0.01;
	static constexpr double kSteadyDb = 0.3;
	static constexpr std::int32_t kSteadyWindows = 6;
	static constexpr double kMaxWaitSeconds = 0.3;
	// The longest time the new routing may be known to move on its own (see start).
	static constexpr double kMaxMovingSeconds = 0.3;
	// The unexplained share of the output's energy up to which the fit of the channel's own input
	// serves, and up to which one with the neighbour's (and then one with the squares too) does: a
	// gain that follows the waveform (a fast attack with a fast release) makes of a sine what no
	// short filter of it tells, and the way over is then left to the new routing.
	static constexpr double kOwnResidual = 1e-4;
	static constexpr double kMaxResidual = 0.01;
	// The longest stretch fitted (a high rate's kFitSeconds is cut to it).
	static constexpr std::int32_t kLongestStretch = 4096;
	// Room for the memory of the input and the output (a power of two): the longest stretch, its
	// taps and the largest block a neighbour may already have added. Only the part the rate and
	// the blocks need is used, so that every block writes into as little memory as it can.
	static constexpr std::int32_t kMemory = 8192;

	// Forgets what it heard (a reset: the stream starts afresh).
	void clear();
	// Before a block of `count` samples at `rate` is remembered: makes the memory in use hold the
	// stretch a fit at this rate needs and such a block beside it.
	void reserve(double rate, std::int32_t count);
	// After a block: its input and output samples join the memory.
	void remember(const double* input, const double* output, std::int32_t count);
	// Samples remembered since the last clear.
	std::int64_t heard() const { return written; }
	// The input sample remembered at position `at` of this bridge's count (at < heard()).
	double inputAt(std::int64_t at) const { return inputs[std::size_t(at) & mask]; }

	// At the start of a block with a routing change: fits the old routing's sound from this
	// channel's memory and the neighbour's (null: none; `neighbourAt` is the neighbour's count at
	// the same sample as this one's heard()) at `rate`, then holds it for `holdSamples` and
	// until the new routing has settled, and fades over kFadeSeconds. Over the first
	// `movingSamples` after the hold the new routing is known to move on its own (a triode stage
	// answering its new level): its level is judged only after them. False when too little was
	// heard to fit.
	bool start(const CRoutingBridge* neighbour, std::int64_t neighbourAt, double rate, std::int32_t holdSamples,
		std::int32_t movingSamples = 0);
	bool isActive() const { return left > 0; }
	// During the way over: `output` (the new routing's samples of this block) becomes the mix of the
	// old routing's sound, told from `input` and `neighbourInput` (null: none), and the new one.
	void blend(double* output, const double* input, const double* neighbourInput, std::int32_t count);

private:
	// What the fitted filter is made of: the channel's own input, the neighbour's beside it, and
	// the squares and product of the two besides.
	enum class CBasis
	{
		Own,
		WithNeighbour,
		WithProducts,
	};
	static std::int32_t unknownsOf(CBasis basis);
	// The filter's inputs for one sample, from the two inputs' taps (`own(d)`, `other(d)`: the
	// sample d before it); the count written.
	template <typename OwnTap, typename OtherTap>
	static std::int32_t rowOf(CBasis basis, double* row, OwnTap own, OtherTap other);
	// The fitted filter's input at block position i, tap d: this block's samples, or the last
	// block's tail before it.
	double tapOf(const double* block, const double* tail, std::int32_t i, std::int32_t d) const;
	void keepTail(double* tail, const double* block, std::int32_t count);
	bool solve(double (*matrix)[kUnknowns], double* vector, std::int32_t n);
	// Fits the weights of the basis (the neighbour's input read at `neighbourAt` of its count for
	// this bridge's heard()) to the output of the last `stretch` samples; the share of the
	// output's energy they leave unexplained.
	double fit(CBasis with, const CRoutingBridge* neighbour, std::int64_t neighbourAt, std::int64_t stretch);
	double residualShare(const CRoutingBridge* neighbour, std::int64_t neighbourAt, std::int64_t stretch) const;
	double toldAt(std::int64_t t, const CRoutingBridge* neighbour, std::int64_t neighbourAt) const;

	static std::int64_t stretchAt(double rate);
	// Lays the memory out anew for `length` samples in use.
	void widen(std::int32_t length);

	double inputs[kMemory] = {};
	double outputs[kMemory] = {};
	std::int64_t written = 0;
	// The samples of the memory in use, less one (a power of two less one).
	std::size_t mask = kMemory - 1;
	// The rate and the longest block the length needed was worked out for.
	double sizedRate = 0.0;
	std::int32_t sizedCount = 0;
	std::size_t sizedLength = kMemory;
	double weights[kUnknowns] = {};
	CBasis basis = CBasis::Own;
	// The last kTaps - 1 input samples of each input before the current block (newest last).
	double ownTail[kTaps] = {};
	double neighbourTail[kTaps] = {};
	// Whether the new routing's level has settled after one more sample of it.
	bool settlesWith(double sample);
	std::int32_t holdLeft = 0;
	std::int32_t movingLeft = 0;
	double joinError = 0.0;
	double joinDecay = 0.0;
	std::int32_t waitLeft = 0;
	std::int32_t fadeLength = 0;
	std::int32_t fadeLeft = 0;
	std::int32_t left = 0;
	std::int32_t windowLength = 0;
	std::int32_t windowFill = 0;
	double windowSum = 0.0;
	double lastLevels[kSteadyWindows] = {};
	std::int32_t levelCount = 0;
};

} // namespace zem
