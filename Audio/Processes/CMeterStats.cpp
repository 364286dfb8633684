#include "Audio/Processes/CMeterStats.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zem {

namespace {

// Keeps the gain signal's bias from reaching 0 on a silent input, where x² / bias would turn the
// meter into NaN for good.
constexpr double kMinBias = 1e-30;
constexpr double kRatioFloor = 1e-15;
// Scale of the loudness reading.
constexpr double kLoudnessScale = 0.927414538975768;

} // namespace

double CMeterStats::coefficient(double seconds, double sampleRate)
{
	const double c = std::cos(2.0 * std::numbers::pi / (sampleRate * 1.362 * seconds));
	return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

void CMeterStats::setup(const CSetup& setup)
{
	historyLength = std::max(setup.historyLength, 1);
	subBlockLength = std::max(setup.subBlockLength, 1);
	useBias = setup.useBias;
	useLoudness = setup.useLoudness;
	history = setup.history;
	window = setup.window;
	windowLength = std::max(setup.windowLength, 1);
	startValue = isDiff || isCompression ? 1.0 : 0.0;
	aRms = setup.integrationTime < 1e-4 ? 1.0 : coefficient(setup.integrationTime, setup.sampleRate);
	aRelease = setup.releaseTime < 1e-4 ? 1.0 : coefficient(setup.releaseTime, setup.sampleRate);
	aBias = coefficient(setup.biasTime, setup.sampleRate);
	hasSubBlocks = true;
	if (isDiff)
	{
		kernel = useBias ? &CMeterStats::kernelDiffBias : &CMeterStats::kernelDiff;
		hasSubBlocks = useBias;
		tracksMaximum = false;
	}
	else if (isCompression)
	{
		kernel = useBias ? &CMeterStats::kernelCompressionBias : &CMeterStats::kernelExtreme<false>;
		tracksMaximum = false;
	}
	else if (useLoudness)
	{
		kernel = &CMeterStats::kernelLoudness;
		tracksMaximum = true;
		setKWeighting(setup.sampleRate);
	}
	else
	{
		kernel = &CMeterStats::kernelExtreme<true>;
		tracksMaximum = true;
	}
	kernel = fusedForm(kernel);

	const double w = startValue;
	meanSquare1 = meanSquare2 = level = bias = heldPeak = blockPeak = w;
	for (std::int32_t i = 0; i < historyLength; ++i)
		history[i] = w;
	heldValue = w;
	holdCount = historyLength;
	writeIndex = historyLength - 1;
	subBlockCountdown = subBlockLength;
	shelfState[0] = shelfState[1] = 0.0;
	highPassState[0] = highPassState[1] = 0.0;
	windowIndex = 0;
	fillCountdown = windowLength;
	resyncCountdown = windowLength;
	total = 0.0;
}

CMeterStats::Kernel CMeterStats::fusedForm(Kernel plain)
{
#if ZEM_FAST_LOG_EXP
	if (!CFastLogExp::isAvailable())
		return plain;
	static const std::pair<Kernel, Kernel> kForms[] = {
		{&CMeterStats::kernelExtreme<true>, &CMeterStats::kernelExtremeFma<true>},
		{&CMeterStats::kernelExtreme<false>, &CMeterStats::kernelExtremeFma<false>},
		{&CMeterStats::kernelCompressionBias, &CMeterStats::kernelCompressionBiasFma},
		{&CMeterStats::kernelDiff, &CMeterStats::kernelDiffFma},
	};
	for (const auto& [form, fused] : kForms)
		if (plain == form)
			return fused;
#endif
	return plain;
}

void CMeterStats::setKWeighting(double fs)
{
	{
		const double w0 = 9429.912441572329 / fs;
		const double A = 1.2588999027632095;
		const double alpha = std::sin(w0) * std::sinh(6168.293148788002 / (fs * std::sin(w0)));
		const double cosW = std::cos(w0);
		const double rootA = std::sqrt(A);
		const double a0 = (A + 1) - (A - 1) * cosW + 2 * rootA * alpha;
		shelf[0] = A * ((A + 1) + (A - 1) * cosW + 2 * rootA * alpha) / a0;
		shelf[1] = -2 * A * ((A - 1) + (A + 1) * cosW) / a0;
		shelf[2] = A * ((A + 1) + (A - 1) * cosW - 2 * rootA * alpha) / a0;
		shelf[3] = -(2 * ((A - 1) - (A + 1) * cosW)) / a0;
		shelf[4] = -((A + 1) - (A - 1) * cosW - 2 * rootA * alpha) / a0;
	}
	{
		const double w0 = 239.61223106957323 / fs;
		const double alpha = std::sin(w0) * std::sinh(211.07623108366076 / (fs * std::sin(w0)));
		const double cosW = std::cos(w0);
		const double a0 = 1 + alpha;
		highPass[0] = (1 + cosW) / 2 / a0;
		highPass[1] = -(1 + cosW) / a0;
		highPass[2] = (1 + cosW) / 2 / a0;
		highPass[3] = 2 * cosW / a0;
		highPass[4] = -(1 - alpha) / a0;
	}
}

void CMeterStats::run(const double* x, const double* y, std::int32_t count)
{
	while (count > 0)
	{
		const std::int32_t n = hasSubBlocks ? std::min(count, subBlockCountdown) : count;
		(this->*kernel)(x, y, n);
		x += n;
		if (y != nullptr)
			y += n;
		count -= n;
		if (hasSubBlocks && (subBlockCountdown -= n) == 0)
			endSubBlock();
	}
}

namespace {

// The smoothers run s + (x - s) a as (1 - a) s + a x, the state's product being the fused one:
// where multiply-adds are available the chain from one sample's state to the next is then one
// instruction instead of three. These loops are built twice, with and without multiply-adds.

// b s + p: one fused instruction in the multiply-add build.
template <bool Fused>
[[gnu::always_inline]] inline double decay(double b, double s, double p)
{
	if constexpr (Fused)
		return std::fma(b, s, p);
	else
		return b * s + p;
}

// The level kernel follows the loudest (maximum), the compression kernel its mirror image, the
// deepest gain (minimum): a new extreme is taken at once, a retreat smoothed by the release.
// RelativeToBias measures each square against the bias, the squares' own long-term mean before
// the sample: the division waits on that bias, not on the smoothed values, so it stays off their
// chains.
template <bool Fused, bool TracksMaximum, bool RelativeToBias>
[[gnu::always_inline]] inline void runExtreme(CMeterStats& m, const double* x, std::int32_t count)
{
	auto further = [](double a, double b) { return TracksMaximum ? std::max(a, b) : std::min(a, b); };
	const double a = m.aRms;
	const double b = 1.0 - a;
	const double aRelease = m.aRelease;
	const double bRelease = 1.0 - aRelease;
	const double aBias = m.aBias;
	const double bBias = 1.0 - aBias;
	double peak = m.blockPeak;
	double ms = m.meanSquare1;
	double held = m.level;
	double bias = m.bias;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double square = x[i] * x[i];
		double s = square;
		if constexpr (RelativeToBias)
		{
			s = square / std::max(bias, kMinBias);
			bias = decay<Fused>(bBias, bias, aBias * square);
		}
		ms = decay<Fused>(b, ms, a * s);
		const double decayed = decay<Fused>(bRelease, held, aRelease * ms);
		held = (TracksMaximum ? ms <= held : held <= ms) ? decayed : ms;
		// Extremes are exact, so the sample's and the level's may be taken together.
		peak = further(peak, further(s, held));
	}
	m.blockPeak = peak;
	m.meanSquare1 = ms;
	m.level = held;
	m.bias = bias;
}

// Only the final mean squares are read, so each input's one-pole runs as four interleaved ones,
// lane j summing every fourth sample from j on and decaying by b^4 per step; the lanes are then
// weighted by b^3 … 1 and the last few samples run one by one. The starting state rides in the
// lane of weight 1.
template <bool Fused>
[[gnu::always_inline]] inline double finishFourLaneSmoother(const double* lanes, double a, const double* x, std::int32_t i, std::int32_t count)
{
	const double b = 1.0 - a;
	const double b2 = b * b;
	double state = (b2 * b) * lanes[0] + b2 * lanes[1] + b * lanes[2] + lanes[3];
	for (; i < count; ++i)
		state = decay<Fused>(b, state, a * (x[i] * x[i]));
	return state;
}

template <bool Fused>
[[gnu::always_inline]] inline double runFourLaneSmoother(double state, double a, const double* x, std::int32_t count)
{
	const double b = 1.0 - a;
	const double b2 = b * b;
	const double b4 = b2 * b2;
	double lane0 = 0.0;
	double lane1 = 0.0;
	double lane2 = 0.0;
	double lane3 = state;
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
	{
		lane0 = decay<Fused>(b4, lane0, a * (x[i] * x[i]));
		lane1 = decay<Fused>(b4, lane1, a * (x[i + 1] * x[i + 1]));
		lane2 = decay<Fused>(b4, lane2, a * (x[i + 2] * x[i + 2]));
		lane3 = decay<Fused>(b4, lane3, a * (x[i + 3] * x[i + 3]));
	}
	const double lanes[4] = {lane0, lane1, lane2, lane3};
	return finishFourLaneSmoother<Fused>(lanes, a, x, i, count);
}

template <bool Fused>
[[gnu::always_inline]] inline void runDiff(CMeterStats& m, const double* x, const double* y, std::int32_t count)
{
	m.meanSquare1 = runFourLaneSmoother<Fused>(m.meanSquare1, m.aRms, x, count);
	m.meanSquare2 = runFourLaneSmoother<Fused>(m.meanSquare2, m.aRms, y, count);
}

#if ZEM_FAST_LOG_EXP
// Four samples at a time. A one-pole y_k = b y_k-1 + u_k over four lanes is a prefix sum
// weighted by powers of b (two shifted multiply-adds) plus b^(k+1) times the state before the
// four; the chain from one group of four to the next is a broadcast and one multiply-add.
// The held level is h_k = extreme(m_k, bR h_k-1 + aR m_k): the decayed level lies between the
// old level and the mean square, so the extreme of the two is the mean square exactly when the
// scalar loop jumps to it. That composes the same way: each step is h -> extreme(P, q h + R), two
// such steps make one of the same form, so the four steps fold in two shifted rounds and the
// state before the four enters once. Used for the level and the plain compression kernels, the
// branch-free form also spares the scalar loop's mispredicted jumps. The results equal the
// sample-by-sample ones up to rounding.
namespace lanes {

// Lanes moved up by one or two, the freed low lanes taken from fill.
ZEM_TARGET_AVX2_FMA inline __m256d up1(__m256d v, __m256d fill)
{
	return _mm256_blend_pd(_mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 3)), fill, 0b0001);
}

// Moving up by two is a move of 128-bit halves: one instruction where a shuffle and a blend
// would be two (the kernels run out of shuffle slots before anything else).
ZEM_TARGET_AVX2_FMA inline __m256d up2(__m256d v, __m256d fill)
{
	return _mm256_permute2f128_pd(fill, v, 0x20);
}

// The last lane in all four.
ZEM_TARGET_AVX2_FMA inline __m256d last(__m256d v)
{
	return _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 3, 3, 3));
}

// A pole factor b as the steps need it: b, b² and (b, b², b³, b⁴).
struct CPole
{
	ZEM_TARGET_AVX2_FMA explicit CPole(double b)
		: one(_mm256_set1_pd(b))
		, two(_mm256_set1_pd(b * b))
		, powers(_mm256_setr_pd(b, b * b, b * b * b, (b * b) * (b * b)))
	{
	}
	__m256d one;
	__m256d two;
	__m256d powers;
};

// y over four samples from the inputs u and the state before them (in every lane).
ZEM_TARGET_AVX2_FMA inline __m256d onePole(__m256d u, __m256d before, const CPole& b)
{
	const __m256d zero = _mm256_setzero_pd();
	u = _mm256_fmadd_pd(b.one, up1(u, zero), u);
	u = _mm256_fmadd_pd(b.two, up2(u, zero), u);
	return _mm256_fmadd_pd(b.powers, before, u);
}

// The more extreme of the two; a NaN candidate (0 times an infinite filler) keeps `kept`.
template <bool TracksMaximum>
ZEM_TARGET_AVX2_FMA inline __m256d further(__m256d candidate, __m256d kept)
{
	if constexpr (TracksMaximum)
		return _mm256_max_pd(candidate, kept);
	else
		return _mm256_min_pd(candidate, kept);
}

// The held level over four samples from the mean squares and the level before them.
template <bool TracksMaximum>
ZEM_TARGET_AVX2_FMA inline __m256d heldLevel(__m256d ms, __m256d before, __m256d aRelease, const CPole& bRelease)
{
	const __m256d none = _mm256_set1_pd(TracksMaximum ? -HUGE_VAL : HUGE_VAL);
	const __m256d zero = _mm256_setzero_pd();
	__m256d P = ms;
	__m256d R = _mm256_mul_pd(aRelease, ms);
	P = further<TracksMaximum>(_mm256_fmadd_pd(bRelease.one, up1(P, none), R), P);
	R = _mm256_fmadd_pd(bRelease.one, up1(R, zero), R);
	P = further<TracksMaximum>(_mm256_fmadd_pd(bRelease.two, up2(P, none), R), P);
	R = _mm256_fmadd_pd(bRelease.two, up2(R, zero), R);
	return further<TracksMaximum>(_mm256_fmadd_pd(bRelease.powers, before, R), P);
}

template <bool TracksMaximum>
ZEM_TARGET_AVX2_FMA inline double reduce(__m256d v)
{
	alignas(32) double values[4];
	_mm256_store_pd(values, v);
	const auto pick = [](double a, double b) { return TracksMaximum ? std::max(a, b) : std::min(a, b); };
	return pick(pick(values[0], values[1]), pick(values[2], values[3]));
}

template <bool TracksMaximum>
ZEM_TARGET_AVX2_FMA void runExtreme(CMeterStats& m, const double* x, std::int32_t count)
{
	const std::int32_t grouped = count / 4 * 4;
	if (grouped > 0)
	{
		const __m256d a = _mm256_set1_pd(m.aRms);
		const CPole b(1.0 - m.aRms);
		const __m256d aRelease = _mm256_set1_pd(m.aRelease);
		const CPole bRelease(1.0 - m.aRelease);
		__m256d ms = _mm256_set1_pd(m.meanSquare1);
		__m256d held = _mm256_set1_pd(m.level);
		__m256d peak = _mm256_set1_pd(m.blockPeak);
		for (std::int32_t i = 0; i < grouped; i += 4)
		{
			const __m256d v = _mm256_loadu_pd(x + i);
			const __m256d s = _mm256_mul_pd(v, v);
			const __m256d msLanes = onePole(_mm256_mul_pd(a, s), ms, b);
			const __m256d heldLanes = heldLevel<TracksMaximum>(msLanes, held, aRelease, bRelease);
			peak = further<TracksMaximum>(further<TracksMaximum>(s, heldLanes), peak);
			ms = last(msLanes);
			held = last(heldLanes);
		}
		m.meanSquare1 = _mm256_cvtsd_f64(ms);
		m.level = _mm256_cvtsd_f64(held);
		m.blockPeak = reduce<TracksMaximum>(peak);
	}
	::zem::runExtreme<true, TracksMaximum, false>(m, x + grouped, count - grouped);
}

// Both inputs' four-lane smoothers in one loop, each lane of a vector one of the scalar form's
// lanes with the same multiply-adds: two short chains side by side instead of one input's four
// scalar chains after the other's.
ZEM_TARGET_AVX2_FMA void runDiff(CMeterStats& m, const double* x, const double* y, std::int32_t count)
{
	const double a = m.aRms;
	const double b = 1.0 - a;
	const double b2 = b * b;
	const __m256d av = _mm256_set1_pd(a);
	const __m256d b4 = _mm256_set1_pd(b2 * b2);
	__m256d lanesX = _mm256_setr_pd(0.0, 0.0, 0.0, m.meanSquare1);
	__m256d lanesY = _mm256_setr_pd(0.0, 0.0, 0.0, m.meanSquare2);
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
	{
		const __m256d vx = _mm256_loadu_pd(x + i);
		const __m256d vy = _mm256_loadu_pd(y + i);
		lanesX = _mm256_fmadd_pd(b4, lanesX, _mm256_mul_pd(av, _mm256_mul_pd(vx, vx)));
		lanesY = _mm256_fmadd_pd(b4, lanesY, _mm256_mul_pd(av, _mm256_mul_pd(vy, vy)));
	}
	alignas(32) double lx[4];
	alignas(32) double ly[4];
	_mm256_store_pd(lx, lanesX);
	_mm256_store_pd(ly, lanesY);
	m.meanSquare1 = finishFourLaneSmoother<true>(lx, a, x, i, count);
	m.meanSquare2 = finishFourLaneSmoother<true>(ly, a, y, i, count);
}

} // namespace lanes
#endif

} // namespace

template <bool TracksMaximum>
void CMeterStats::kernelExtreme(const double* x, const double*, std::int32_t count)
{
	runExtreme<false, TracksMaximum, false>(*this, x, count);
}

void CMeterStats::kernelCompressionBias(const double* x, const double*, std::int32_t count)
{
	runExtreme<false, false, true>(*this, x, count);
}

void CMeterStats::kernelDiff(const double* x, const double* y, std::int32_t count)
{
	runDiff<false>(*this, x, y, count);
}

#if ZEM_FAST_LOG_EXP
template <bool TracksMaximum>
ZEM_TARGET_AVX2_FMA void CMeterStats::kernelExtremeFma(const double* x, const double*, std::int32_t count)
{
	lanes::runExtreme<TracksMaximum>(*this, x, count);
}

ZEM_TARGET_AVX2_FMA void CMeterStats::kernelCompressionBiasFma(const double* x, const double*, std::int32_t count)
{
	runExtreme<true, false, true>(*this, x, count);
}

ZEM_TARGET_AVX2_FMA void CMeterStats::kernelDiffFma(const double* x, const double* y, std::int32_t count)
{
	lanes::runDiff(*this, x, y, count);
}
#endif

void CMeterStats::kernelDiffBias(const double* x, const double* y, std::int32_t count)
{
	double ms1 = meanSquare1;
	double ms2 = meanSquare2;
	double b = bias;
	double ratio = level;
	double peak = blockPeak;
	for (std::int32_t i = 0; i < count; ++i)
	{
		ms1 += (x[i] * x[i] - ms1) * aRms;
		ms2 += (y[i] * y[i] - ms2) * aRms;
		const double r = (ms1 + kRatioFloor) / (ms2 + kRatioFloor);
		b += (r - b) * aBias;
		ratio = r / b;
		peak = std::min(peak, ratio);
	}
	meanSquare1 = ms1;
	meanSquare2 = ms2;
	bias = b;
	level = ratio;
	blockPeak = peak;
}

void CMeterStats::kernelLoudness(const double* x, const double*, std::int32_t count)
{
	double peak = blockPeak;
	double sum = meanSquare1;
	for (std::int32_t i = 0; i < count; ++i)
	{
		peak = std::max(peak, std::abs(x[i]));
		const double wHp = x[i] + highPass[3] * highPassState[0] + highPass[4] * highPassState[1];
		const double hp = highPass[0] * wHp + highPass[1] * highPassState[0] + highPass[2] * highPassState[1];
		highPassState[1] = highPassState[0];
		highPassState[0] = wHp;
		const double wShelf = hp + shelf[3] * shelfState[0] + shelf[4] * shelfState[1];
		const double out = shelf[0] * wShelf + shelf[1] * shelfState[0] + shelf[2] * shelfState[1];
		shelfState[1] = shelfState[0];
		shelfState[0] = wShelf;
		const double t = out * out;
		sum += t;
		if (fillCountdown > 0)
			--fillCountdown;
		else
			sum -= window[windowIndex];
		window[windowIndex] = t;
		windowIndex = windowIndex == 0 ? windowLength - 1 : windowIndex - 1;
		// The moving sum drifts with rounding; once per window it is replaced by an exact total.
		total += t;
		if (resyncCountdown == 1)
		{
			sum = total;
			total = 0.0;
			resyncCountdown = windowLength;
		}
		else
			--resyncCountdown;
	}
	blockPeak = peak;
	meanSquare1 = sum;
	level = sum;
}

void CMeterStats::endSubBlock()
{
	history[writeIndex] = blockPeak;
	writeIndex = writeIndex == 0 ? historyLength - 1 : writeIndex - 1;
	if (isAsExtreme(blockPeak, heldValue))
	{
		heldValue = blockPeak;
		holdCount = historyLength - 1;
	}
	else if (holdCount > 0)
		--holdCount;
	else
	{
		// The held extreme left the window: the most extreme of what is left, from the oldest
		// entry (the one under the write index) to the newest, ties going to the newer.
		std::int32_t index = writeIndex;
		heldValue = history[index];
		holdCount = 0;
		for (std::int32_t older = 1; older < historyLength; ++older)
		{
			index = index == 0 ? historyLength - 1 : index - 1;
			if (isAsExtreme(history[index], heldValue))
			{
				heldValue = history[index];
				holdCount = older;
			}
		}
	}
	heldPeak = heldValue;
	blockPeak = kernel == &CMeterStats::kernelLoudness ? 0.0 : level;
	subBlockCountdown = subBlockLength;
}

void CMeterStats::getValues(double& levelOut, double& peakOut) const
{
	if (isDiff && !useBias)
	{
		levelOut = std::sqrt((meanSquare1 + kRatioFloor) / (meanSquare2 + kRatioFloor)) * gain;
		peakOut = levelOut * peakGain;
	}
	else if (isDiff || isCompression)
	{
		levelOut = std::sqrt(std::abs(level)) * gain;
		peakOut = std::sqrt(std::min(blockPeak, heldPeak)) * gain * peakGain;
	}
	else if (kernel == &CMeterStats::kernelLoudness)
	{
		levelOut = gain * kLoudnessScale * std::sqrt(std::abs(meanSquare1 / windowLength));
		peakOut = std::max(blockPeak, heldPeak) * gain * peakGain;
	}
	else
	{
		levelOut = std::sqrt(std::abs(level)) * gain;
		peakOut = std::sqrt(std::max(blockPeak, heldPeak)) * gain * peakGain;
	}
	if (isInverted)
	{
		levelOut = 1.0 / levelOut;
		peakOut = 1.0 / peakOut;
	}
}

} // namespace zem
