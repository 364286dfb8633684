#pragma once

// The half-band process routines, written once over a "lanes" type that says how the vector
// steps are done. Two files compile them: MIRVOHalfBandKernels.cpp for every x86-64 processor
// and MIRVOHalfBandFused.cpp for processors with AVX2 and FMA; everything below the state
// lives in an unnamed namespace, so that each file keeps its own copy, built for its own
// instruction set.
//
// Every section of the two branches works on z^-2, so the samples of even and of odd index
// form two independent recursions ("phases"). The routines keep one set of section memories
// per phase and run branch A and branch B side by side in the two lanes of a pair
// (lane 0: A, lane 1: B): one vector step per section and sample instead of two scalar ones.
// A lanes type holds the pairs of one channel or of two channels (then in one 256-bit
// vector) and says how a section step is computed:
//   V                      the vector of kChannels (A, B) pairs
//   Single                 the lanes type of one channel with the same numbers
//   kSkews                 whether long runs skew the sections (see SkewedRun), which needs
//                          registers for two values per section and vector
//   fromHalves(f)          the vector of the pairs f(ch) (an __m128d per channel)
//   toHalves(v, f)         calls f(ch, pair) for each channel's pair
//   section(c, x, x2, y2)  one all-pass section's output from its input x, the input and
//                          output two samples back, and its coefficient
//   add, mul, orBits, splat, zero, lowPairs (A lanes of two vectors), highPairs (B lanes),
//   withA(v, a)            v with the A lanes of a

#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Audio/MIRVO/MIRVOKernels.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zem {

// State of K sections per branch (fits the 80 (K + 1) bytes of the kernel record): the 2K
// coefficients, branch B's output of the previous sample, per phase and signal (the input and
// each section's output) the last value of that phase as an (A, B) pair, and the phase of the
// next sample.
template <int K>
struct MIRVOHalfBandState
{
	double coefficients[2 * K];
	double previousB;
	double memory[2][K + 1][2];
	std::int32_t phase;
};
static_assert(sizeof(MIRVOHalfBandState<1>) <= 160);
static_assert(sizeof(MIRVOHalfBandState<5>) <= 480);
static_assert(sizeof(MIRVOHalfBandState<8>) <= 720);

// The fused routines (defined only where the compiler can build them).
extern const MIRVOHalfBandFlavours MIRVOHalfBandFusedFlavours;

namespace {

namespace halfband {

template <int K>
using State = MIRVOHalfBandState<K>;

// One channel of a kernel call.
template <int K>
struct Run
{
	State<K>* state;
	double* out;
	const double* in;
};

// The working copy of the state of one vector's channels for one block.
template <typename L, int K>
struct Lanes
{
	typename L::V c[K];
	typename L::V memory[2][K + 1];
};

template <typename L, int K>
void loadLanes(Lanes<L, K>& lanes, const Run<K>* runs)
{
	for (int j = 0; j < K; ++j)
		lanes.c[j] = L::fromHalves([&](int ch) {
			const double* c = runs[ch].state->coefficients;
			return _mm_set_pd(c[K + j], c[j]);
		});
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			lanes.memory[p][j] = L::fromHalves([&](int ch) { return _mm_loadu_pd(runs[ch].state->memory[p][j]); });
}

template <typename L, int K>
void storeLanes(const Run<K>* runs, const Lanes<L, K>& lanes)
{
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			L::toHalves(lanes.memory[p][j], [&](int ch, __m128d pair) { _mm_storeu_pd(runs[ch].state->memory[p][j], pair); });
}

// Each channel's sample m in both lanes of its pair.
template <typename L, int K>
typename L::V sampleAt(const Run<K>* runs, std::int32_t m)
{
	return L::fromHalves([&](int ch) { return _mm_load1_pd(runs[ch].in + m); });
}

// Branch B's output of the previous sample in each channel's B lane.
template <typename L, int K>
typename L::V previousB(const Run<K>* runs)
{
	return L::fromHalves([&](int ch) { return _mm_set1_pd(runs[ch].state->previousB); });
}

template <typename L, int K>
void storePreviousB(const Run<K>* runs, typename L::V last)
{
	L::toHalves(last, [&](int ch, __m128d pair) { _mm_storeh_pd(&runs[ch].state->previousB, pair); });
}

template <typename L, int K>
void storePairs(const Run<K>* runs, std::int32_t m, typename L::V v)
{
	L::toHalves(v, [&](int ch, __m128d pair) { _mm_storeu_pd(runs[ch].out + m, pair); });
}

template <typename L, int K>
void storeFirsts(const Run<K>* runs, std::int32_t m, typename L::V v)
{
	L::toHalves(v, [&](int ch, __m128d pair) { _mm_store_sd(runs[ch].out + m, pair); });
}

// One sample of one phase through both branches; the branch outputs come back as (A, B).
template <typename L, int K>
inline typename L::V stepBranches(const typename L::V* c, typename L::V* memory, typename L::V in)
{
#pragma GCC unroll 8
	for (int j = 0; j < K; ++j)
	{
		const typename L::V out = L::section(c[j], in, memory[j], memory[j + 1]);
		memory[j] = in;
		in = out;
	}
	memory[K] = in;
	return in;
}

// Per channel (0.5 (A of v + B of last), 0): the output of a sample whose branch B input is
// the sample before.
template <typename L>
typename L::V outputWithZero(typename L::V v, typename L::V last)
{
	const typename L::V zero = L::zero();
	return L::mul(L::splat(0.5), L::add(L::lowPairs(v, zero), L::highPairs(last, zero)));
}

// A phase is idle for a block when its memories are all zero and the block's samples of that
// phase are all zero: its branch outputs are then exactly +0 throughout and the recursion can
// be skipped (the zero-stuffed input of an interpolator keeps one phase idle for good).
// Bit patterns are compared: -0 counts as a value, so skipping never changes a sign.
template <int K>
bool isMemoryZero(const State<K>& s, int phase)
{
	std::uint64_t words[2 * (K + 1)];
	std::memcpy(words, s.memory[phase], sizeof(words));
	std::uint64_t bits = 0;
	for (std::uint64_t word : words)
		bits |= word;
	return bits == 0;
}

// Whether the samples of index parity `parity` among in[0, count) are all +0: pairs are
// gathered whole, the lane of that parity tells.
inline bool isParityZero(const double* in, int parity, std::int32_t count)
{
	__m128d any0 = _mm_setzero_pd();
	__m128d any1 = _mm_setzero_pd();
	std::int32_t m = 0;
	for (; m + 4 <= count; m += 4)
	{
		any0 = _mm_or_pd(any0, _mm_loadu_pd(in + m));
		any1 = _mm_or_pd(any1, _mm_loadu_pd(in + m + 2));
	}
	if (m + 2 <= count)
	{
		any0 = _mm_or_pd(any0, _mm_loadu_pd(in + m));
		m += 2;
	}
	const __m128d any = _mm_or_pd(any0, any1);
	std::uint64_t lanes[2];
	std::memcpy(lanes, &any, sizeof(lanes));
	std::uint64_t bits = lanes[parity];
	if (m < count && parity == 0)
	{
		std::uint64_t last;
		std::memcpy(&last, in + m, sizeof(last));
		bits |= last;
	}
	return bits == 0;
}

// Which phases a block runs, relative to its first sample.
enum class Phases
{
	both,
	firstOnly,
	secondOnly,
};

// The phases to run when the idle phases' samples turn out zero: a phase whose memories are
// zero stays idle while its samples are zero, which the run checks as it goes.
template <int K>
Phases likelyPhases(const Run<K>& run)
{
	const int phase = run.state->phase & 1;
	if (isMemoryZero(*run.state, phase))
		return Phases::secondOnly;
	if (isMemoryZero(*run.state, phase ^ 1))
		return Phases::firstOnly;
	return Phases::both;
}

// The phases to run, the samples scanned first.
template <int K>
Phases activePhases(const Run<K>& run, std::int32_t count)
{
	const int phase = run.state->phase & 1;
	if (isMemoryZero(*run.state, phase) && isParityZero(run.in, 0, count))
		return Phases::secondOnly;
	if (isMemoryZero(*run.state, phase ^ 1) && isParityZero(run.in, 1, count))
		return Phases::firstOnly;
	return Phases::both;
}

#define ZEM_HALF_BAND_INLINE inline __attribute__((always_inline))

// Steps [0, steps) of each vector's chain of sections (memories as stepBranches keeps them):
// the input of step i comes from stream.input(g, i), its branch outputs v go to
// stream.emit(g, i, v, previous) in order, with those of the step before (for step 0 the
// chain's last outputs), with the very numbers of stepBranches step after step.
// Section j works on step t - j in round t, so that the sections of one round do not wait on
// each other: the processor overlaps the recursions of all sections instead of running down
// the cascade sample by sample. Everything lives in this object's members, which stay in
// registers (or unaliased on the stack) once its calls are inlined.
template <typename L, int K, int G, typename Stream>
struct SkewedRun
{
	using V = typename L::V;

	// Read from memory in each step: the registers are left to the recursions.
	const Lanes<L, K>* lanes;
	// Per section the input and the output of its last step.
	V x2[G][K];
	V y2[G][K];
	std::int32_t steps;
	Stream stream;

	ZEM_HALF_BAND_INLINE void load(const Lanes<L, K>* lanes, const V (*chains)[K + 1])
	{
		this->lanes = lanes;
		for (int g = 0; g < G; ++g)
			for (int j = 0; j < K; ++j)
			{
				x2[g][j] = chains[g][j];
				y2[g][j] = chains[g][j + 1];
			}
	}

	ZEM_HALF_BAND_INLINE void store(V (*chains)[K + 1]) const
	{
		for (int g = 0; g < G; ++g)
		{
			for (int j = 0; j < K; ++j)
				chains[g][j] = x2[g][j];
			chains[g][K] = y2[g][K - 1];
		}
	}

	// Sections run from the last, so that each takes its predecessor's output of the round before.
	template <bool kIsEdge>
	ZEM_HALF_BAND_INLINE void round(std::int32_t t)
	{
#pragma GCC unroll 2
		for (int g = 0; g < G; ++g)
		{
			const V previous = y2[g][K - 1];
#pragma GCC unroll 8
			for (int j = K - 1; j >= 0; --j)
			{
				const std::int32_t i = t - j;
				if (kIsEdge && (i < 0 || i >= steps))
					continue;
				const V x = j == 0 ? stream.input(g, i) : y2[g][j - 1];
				const V y = L::section(lanes[g].c[j], x, x2[g][j], y2[g][j]);
				x2[g][j] = x;
				y2[g][j] = y;
			}
			const std::int32_t i = t - (K - 1);
			if (!kIsEdge || (i >= 0 && i < steps))
				stream.emit(g, i, y2[g][K - 1], previous);
		}
	}

	ZEM_HALF_BAND_INLINE void run()
	{
		const std::int32_t rounds = steps + K - 1;
		std::int32_t t = 0;
		for (; t < rounds && t < K - 1; ++t)
			round<true>(t);
		for (; t < steps; ++t)
			round<false>(t);
		for (; t < rounds; ++t)
			round<true>(t);
	}
};

// Runs `stream` through the chains, skewed or step by step as the lanes type says, and gives it
// back with its final state.
template <typename L, int K, int G, typename Stream>
Stream runChains(const Lanes<L, K>* lanes, typename L::V (*chains)[K + 1], std::int32_t steps, const Stream& stream)
{
	if constexpr (!L::kSkews)
	{
		Stream local = stream;
		typename L::V memory[G][K + 1];
		for (int g = 0; g < G; ++g)
			for (int j = 0; j <= K; ++j)
				memory[g][j] = chains[g][j];
		for (std::int32_t i = 0; i < steps; ++i)
#pragma GCC unroll 2
			for (int g = 0; g < G; ++g)
			{
				const typename L::V previous = memory[g][K];
				local.emit(g, i, stepBranches<L, K>(lanes[g].c, memory[g], local.input(g, i)), previous);
			}
		for (int g = 0; g < G; ++g)
			for (int j = 0; j <= K; ++j)
				chains[g][j] = memory[g][j];
		return local;
	}
	SkewedRun<L, K, G, Stream> skewed;
	skewed.load(lanes, chains);
	skewed.steps = steps;
	skewed.stream = stream;
	skewed.run();
	skewed.store(chains);
	return skewed.stream;
}

// The channels' input and output pointers of G vectors, copied so that they stay in registers.
template <typename L, int K, int G>
struct Ends
{
	static constexpr int C = L::kChannels;
	const double* in[G * C];
	double* out[G * C];

	ZEM_HALF_BAND_INLINE void from(const Run<K>* runs)
	{
		for (int ch = 0; ch < G * C; ++ch)
		{
			in[ch] = runs[ch].in;
			out[ch] = runs[ch].out;
		}
	}
	ZEM_HALF_BAND_INLINE typename L::V pairsAt(int g, std::int32_t m) const
	{
		return L::fromHalves([&](int ch) { return _mm_loadu_pd(in[g * C + ch] + m); });
	}
	ZEM_HALF_BAND_INLINE typename L::V sampleAt(int g, std::int32_t m) const
	{
		return L::fromHalves([&](int ch) { return _mm_load1_pd(in[g * C + ch] + m); });
	}
	ZEM_HALF_BAND_INLINE void storePairs(int g, std::int32_t m, typename L::V v) const
	{
		L::toHalves(v, [&](int ch, __m128d pair) { _mm_storeu_pd(out[g * C + ch] + m, pair); });
	}
};

// One phase of a runPairs block, the other phase's samples watched: step i is sample 2i (the
// block's first phase) or 2i + 1.
template <typename L, int K, int G, bool kIsFirst>
struct OnePhaseStream
{
	using V = typename L::V;
	Ends<L, K, G> ends;
	V last[G];
	V seen[G];

	ZEM_HALF_BAND_INLINE V input(int g, std::int32_t i)
	{
		seen[g] = L::orBits(seen[g], ends.pairsAt(g, 2 * i));
		return ends.sampleAt(g, kIsFirst ? 2 * i : 2 * i + 1);
	}
	// 0.5 (A[m] + B[m - 1]) and 0.5 (A[m + 1] + B[m]) per channel, the idle phase's A and B zero.
	ZEM_HALF_BAND_INLINE void emit(int g, std::int32_t i, V v, V)
	{
		const V zero = L::zero();
		const V v0 = kIsFirst ? v : zero;
		const V v1 = kIsFirst ? zero : v;
		ends.storePairs(g, 2 * i, L::mul(L::splat(0.5), L::add(L::lowPairs(v0, v1), L::highPairs(last[g], v0))));
		last[g] = v1;
	}
};

// The pairs of a runKeeping block from sample `from` on: step i is (x[m], x[m + 1]) with
// m = from + 2i, giving (A[m], B[m + 1]). Sample m - 1 is always of the dropped phase, whose B
// output is the B lane of the chain's previous step.
template <typename L, int K, int G>
struct KeepingStream
{
	using V = typename L::V;
	Ends<L, K, G> ends;
	std::int32_t from;

	ZEM_HALF_BAND_INLINE V input(int g, std::int32_t i) const { return ends.pairsAt(g, from + 2 * i); }
	ZEM_HALF_BAND_INLINE void emit(int g, std::int32_t i, V v, V previous) const
	{
		ends.storePairs(g, from + 2 * i, outputWithZero<L>(v, previous));
	}
};

// Whether the lane `lane` of every channel's pair in `seen` is all zero bits.
template <typename L>
bool isLaneZero(typename L::V seen, int lane)
{
	std::uint64_t bits = 0;
	L::toHalves(seen, [&](int, __m128d pair) {
		std::uint64_t words[2];
		std::memcpy(words, &pair, sizeof(words));
		bits |= words[lane];
	});
	return bits == 0;
}

// G vectors of channels, samples [0, count), whose first sample has phase `phase`, side by
// side (the recursions are independent, so the processor overlaps them); a skipped phase's
// samples are watched. The memories are copied into locals so that they can live in
// registers. False, with nothing stored but outputs, when a skipped sample was not +0.
template <typename L, int K, int G, bool kRunFirst, bool kRunSecond>
bool runPairs(const Run<K>* runs, Lanes<L, K>* lanes, int phase, std::int32_t count)
{
	using V = typename L::V;
	constexpr int C = L::kChannels;
	constexpr bool kWatches = kRunFirst != kRunSecond;
	V first[G][K + 1];
	V second[G][K + 1];
	V last[G];
	V seen[G];
	for (int g = 0; g < G; ++g)
	{
		seen[g] = L::zero();
		for (int j = 0; j <= K; ++j)
		{
			first[g][j] = lanes[g].memory[phase][j];
			second[g][j] = lanes[g].memory[phase ^ 1][j];
		}
		last[g] = previousB<L>(runs + g * C);
	}
	const V half = L::splat(0.5);
	const V zero = L::zero();
	std::int32_t m = 0;
	if constexpr (kWatches)
	{
		OnePhaseStream<L, K, G, kRunFirst> stream;
		stream.ends.from(runs);
		for (int g = 0; g < G; ++g)
		{
			stream.last[g] = last[g];
			stream.seen[g] = seen[g];
		}
		stream = runChains<L, K, G>(lanes, kRunFirst ? first : second, count / 2, stream);
		for (int g = 0; g < G; ++g)
		{
			last[g] = stream.last[g];
			seen[g] = stream.seen[g];
		}
		m = count & ~1;
	}
	else
		for (; m + 1 < count; m += 2)
#pragma GCC unroll 2
			for (int g = 0; g < G; ++g)
			{
				const Run<K>* group = runs + g * C;
				const V v0 = stepBranches<L, K>(lanes[g].c, first[g], sampleAt<L>(group, m));
				const V v1 = stepBranches<L, K>(lanes[g].c, second[g], sampleAt<L>(group, m + 1));
				// 0.5 (A[m] + B[m - 1]) and 0.5 (A[m + 1] + B[m]) per channel.
				storePairs<L>(group, m, L::mul(half, L::add(L::lowPairs(v0, v1), L::highPairs(last[g], v0))));
				last[g] = v1;
			}
	bool isSilent = true;
	for (int g = 0; g < G; ++g)
	{
		const Run<K>* group = runs + g * C;
		if (m < count)
		{
			if constexpr (!kRunFirst)
				seen[g] = L::orBits(seen[g], sampleAt<L>(group, m));
			const V v = kRunFirst ? stepBranches<L, K>(lanes[g].c, first[g], sampleAt<L>(group, m)) : zero;
			storeFirsts<L>(group, m, outputWithZero<L>(v, last[g]));
			last[g] = v;
		}
		if constexpr (kWatches)
			isSilent = isSilent && isLaneZero<L>(seen[g], kRunFirst ? 1 : 0);
	}
	if (!isSilent)
		return false;
	for (int g = 0; g < G; ++g)
	{
		storePreviousB<L>(runs + g * C, last[g]);
		for (int j = 0; j <= K; ++j)
		{
			lanes[g].memory[phase][j] = first[g][j];
			lanes[g].memory[phase ^ 1][j] = second[g][j];
		}
	}
	return true;
}

template <typename L, int K, int G>
bool runPhases(Phases phases, const Run<K>* runs, Lanes<L, K>* lanes, int phase, std::int32_t count)
{
	switch (phases)
	{
	case Phases::secondOnly:
		return runPairs<L, K, G, false, true>(runs, lanes, phase, count);
	case Phases::firstOnly:
		return runPairs<L, K, G, true, false>(runs, lanes, phase, count);
	case Phases::both:
		break;
	}
	return runPairs<L, K, G, true, true>(runs, lanes, phase, count);
}

// Only the samples of index parity kKept (counted since init) are read downstream: sample
// n of that parity needs A[n] and B[n - 1] only, so lane A runs the kept phase and lane B the
// other one, both in one vector step per pair of samples, with the numbers of the full kernel.
// The other samples come out as zero; the lanes this flavour leaves behind (A of the dropped
// phase, B of the kept one) go stale, so the full kernel may follow only after an init.
template <typename L, int K, int G, int kKept>
bool runKeeping(const Run<K>* runs, Lanes<L, K>* lanes, int phase, std::int32_t count)
{
	using V = typename L::V;
	constexpr int C = L::kChannels;
	constexpr int kDropped = kKept ^ 1;
	V last[G];
	V mixed[G][K + 1];
	std::int32_t from = 0;
	for (int g = 0; g < G; ++g)
	{
		const Run<K>* group = runs + g * C;
		last[g] = previousB<L>(group);
		if (phase == kDropped)
		{
			// Its B output feeds the first kept sample.
			last[g] = stepBranches<L, K>(lanes[g].c, lanes[g].memory[kDropped], sampleAt<L>(group, 0));
			for (int ch = 0; ch < C; ++ch)
				group[ch].out[0] = 0.0;
			from = 1;
		}
		for (int j = 0; j <= K; ++j)
			mixed[g][j] = L::withA(lanes[g].memory[kDropped][j], lanes[g].memory[kKept][j]);
	}
	KeepingStream<L, K, G> stream;
	stream.ends.from(runs);
	stream.from = from;
	const std::int32_t pairs = (count - from) / 2;
	runChains<L, K, G>(lanes, mixed, pairs, stream);
	if (pairs > 0)
		for (int g = 0; g < G; ++g)
			last[g] = mixed[g][K];
	const std::int32_t m = from + 2 * pairs;
	for (int g = 0; g < G; ++g)
	{
		const Run<K>* group = runs + g * C;
		for (int j = 0; j <= K; ++j)
		{
			lanes[g].memory[kKept][j] = L::withA(lanes[g].memory[kKept][j], mixed[g][j]);
			lanes[g].memory[kDropped][j] = L::withA(mixed[g][j], lanes[g].memory[kDropped][j]);
		}
		if (m < count)
		{
			// A kept sample ends the block; the next one is dropped and sets y_B afresh.
			const V v = stepBranches<L, K>(lanes[g].c, lanes[g].memory[kKept], sampleAt<L>(group, m));
			storeFirsts<L>(group, m, outputWithZero<L>(v, last[g]));
		}
		storePreviousB<L>(group, last[g]);
	}
	return true;
}

// Loads the lanes of G vectors of channels, runs `body` on them and, when it succeeds, stores
// them back.
template <typename L, int K, int G, typename Body>
bool withLanes(const Run<K>* runs, Body body)
{
	Lanes<L, K> lanes[G];
	for (int g = 0; g < G; ++g)
		loadLanes(lanes[g], runs + g * L::kChannels);
	if (!body(lanes))
		return false;
	for (int g = 0; g < G; ++g)
		storeLanes(runs + g * L::kChannels, lanes[g]);
	return true;
}

// The channels' phases as their memories suggest, when all channels agree.
template <typename L, int K, int G>
bool likelySharedPhases(const Run<K>* runs, Phases& phases)
{
	phases = likelyPhases(runs[0]);
	for (int ch = 1; ch < G * L::kChannels; ++ch)
		if (likelyPhases(runs[ch]) != phases)
			return false;
	return true;
}

// A block of G vectors of channels in step (same phase), keeping every sample (kKept < 0) or
// one parity. The idle phases the memories suggest are tried first; when a skipped sample was
// not +0, the block runs again with the phases the scanned samples give. Channels whose idle
// phases differ run one by one.
template <typename L, int K, int G, int kKept>
void runChannels(const Run<K>* runs, std::int32_t count)
{
	constexpr int N = G * L::kChannels;
	const int phase = runs[0].state->phase & 1;
	Phases likely = Phases::both;
	if constexpr (kKept >= 0)
		withLanes<L, K, G>(runs, [&](Lanes<L, K>* lanes) { return runKeeping<L, K, G, kKept>(runs, lanes, phase, count); });
	else if (!likelySharedPhases<L, K, G>(runs, likely)
		|| !withLanes<L, K, G>(
			runs, [&](Lanes<L, K>* lanes) { return runPhases<L, K, G>(likely, runs, lanes, phase, count); }))
	{
		Phases phases[N];
		bool isShared = true;
		for (int ch = 0; ch < N; ++ch)
		{
			phases[ch] = activePhases(runs[ch], count);
			isShared = isShared && phases[ch] == phases[0];
		}
		if (isShared)
			withLanes<L, K, G>(
				runs, [&](Lanes<L, K>* lanes) { return runPhases<L, K, G>(phases[0], runs, lanes, phase, count); });
		else
		{
			using S = typename L::Single;
			for (int ch = 0; ch < N; ++ch)
				withLanes<S, K, 1>(runs + ch,
					[&](Lanes<S, K>* lanes) { return runPhases<S, K, 1>(phases[ch], runs + ch, lanes, phase, count); });
		}
	}
	for (int ch = 0; ch < N; ++ch)
		runs[ch].state->phase = (phase + count) & 1;
}

template <typename L, int K>
Run<K> runOf(MIRVOKernelFrame* frame)
{
	return Run<K>{static_cast<State<K>*>(frame->arguments[1]), static_cast<double*>(frame->arguments[0]),
		static_cast<const double*>(frame->arguments[2])};
}

template <typename L, int G, int K, int kKept>
void processOne(MIRVOKernelFrame* frame)
{
	if (frame->count <= 0)
		return;
	const Run<K> run = runOf<L, K>(frame);
	runChannels<typename L::Single, K, 1, kKept>(&run, frame->count);
}

// Two channels: in one vector (G = 1) or in two side by side (G = 2).
template <typename L, int G, int K, int kKept>
void processPair(MIRVOKernelFrame* first, MIRVOKernelFrame* second)
{
	static_assert(G * L::kChannels == 2);
	if (first->count <= 0)
		return;
	const Run<K> runs[2] = {runOf<L, K>(first), runOf<L, K>(second)};
	if (first->count != second->count || ((runs[0].state->phase ^ runs[1].state->phase) & 1) != 0)
	{
		using S = typename L::Single;
		runChannels<S, K, 1, kKept>(runs, first->count);
		if (second->count > 0)
			runChannels<S, K, 1, kKept>(runs + 1, second->count);
		return;
	}
	runChannels<L, K, G, kKept>(runs, first->count);
}

// Every routine of one lanes type, by section count (1 to 8) and kept parity (none, even, odd).
template <typename L, int G, int... Ks>
constexpr MIRVOHalfBandFlavours makeFlavours(bool isFused, std::integer_sequence<int, Ks...>)
{
	return MIRVOHalfBandFlavours{
		{{&processOne<L, G, Ks + 1, -1>, &processOne<L, G, Ks + 1, 0>, &processOne<L, G, Ks + 1, 1>}...},
		{{&processPair<L, G, Ks + 1, -1>, &processPair<L, G, Ks + 1, 0>, &processPair<L, G, Ks + 1, 1>}...}, isFused};
}

template <typename L, int G>
constexpr MIRVOHalfBandFlavours flavoursOf(bool isFused)
{
	return makeFlavours<L, G>(isFused, std::make_integer_sequence<int, 8>{});
}

} // namespace halfband

} // namespace

} // namespace zem

#undef ZEM_HALF_BAND_INLINE
