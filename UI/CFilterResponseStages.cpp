/*
 * Evaluates designed filter stages as squared magnitude and dB level at geometrically spaced
 * angles. evaluateStage picks the method from the coefficient counts: first and second order
 * recursive stages use closed formulas on cached cosines and sines, and stages without a
 * denominator become a chunked FIR job. The calling thread and the pool's workers draw chunk
 * numbers from one atomic counter and write disjoint ranges of the same arrays, so they need no
 * lock. Stages of a chain must run one after another, because the first overwrites the output and
 * the rest accumulate into it.
 */
#include "UI/CFilterResponse.h"

#include "Audio/Filters/CAudioFilterStage.h"
#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CProcessValues.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

// 10/ln 10: levels come from one log per point.
constexpr double kTenOverLn10 = 4.3429448190325175;
// Recursive stages never report a true zero, so levels stay finite for the graph's arithmetic.
constexpr double kPowerFloor = 1e-200;

// Powers multiply while levels add: g = 0.25 writes about −6 dB, and a following g = 4 brings
// power back to 1 and the level to 0 dB. g must be above zero for a finite logarithm, which the
// callers ensure with kPowerFloor.
inline void accumulateStagePower(double* power, double* levels, std::int32_t k, double g, bool isFirstStage)
{
	const double level = std::log(g) * kTenOverLn10;
	if (isFirstStage)
	{
		power[k] = g;
		levels[k] = level;
	}
	else
	{
		power[k] *= g;
		levels[k] += level;
	}
}

// Σ h_j e^{ijω} by the recurrence z_{j+1} = 2cos ω · z_j − z_{j−1}: one cos and one sin per point.
// Writes |S|² of N points at once: each point's recurrence is a chain of dependent multiplies, so
// running several side by side keeps the arithmetic units busy. Every point takes exactly the
// same operations whatever N, so the result never depends on how points were grouped.
template <int N>
void firPowersAt(const double* h, std::int32_t count, const double* w, double* out)
{
	if (count <= 0)
	{
		for (int p = 0; p < N; ++p)
			out[p] = 0.0;
		return;
	}
	double twoC[N], aRe[N], aIm[N], bRe[N], bIm[N], sumRe[N], sumIm[N];
	for (int p = 0; p < N; ++p)
	{
		const double c = std::cos(w[p]);
		twoC[p] = 2.0 * c;
		aRe[p] = 1.0; // z_j
		aIm[p] = 0.0;
		bRe[p] = c; // z_{j+1}
		bIm[p] = std::sin(w[p]);
		sumRe[p] = 0.0;
		sumIm[p] = 0.0;
	}
	std::int32_t j = 0;
	// An odd count takes h[0] alone, so the loop below can read h[j + 1] without passing the end.
	// Five coefficients go as 0, then (1, 2) and (3, 4). z_0 has no imaginary part, so sumIm needs
	// no update.
	if ((count & 1) != 0)
	{
		// Start the pairs at z_1, z_2.
		for (int p = 0; p < N; ++p)
		{
			sumRe[p] = h[0];
			const double nextRe = twoC[p] * bRe[p] - aRe[p];
			const double nextIm = twoC[p] * bIm[p] - aIm[p];
			aRe[p] = bRe[p];
			aIm[p] = bIm[p];
			bRe[p] = nextRe;
			bIm[p] = nextIm;
		}
		j = 1;
	}
	for (; j < count; j += 2)
	{
		const double h0 = h[j], h1 = h[j + 1];
		for (int p = 0; p < N; ++p)
		{
			sumRe[p] += h0 * aRe[p] + h1 * bRe[p];
			sumIm[p] += h0 * aIm[p] + h1 * bIm[p];
			// Each pass advances the recurrence by two steps; the second one needs the fresh cRe
			// and cIm together with the old b values, so the order of these assignments matters.
			const double cRe = twoC[p] * bRe[p] - aRe[p];
			const double cIm = twoC[p] * bIm[p] - aIm[p];
			aRe[p] = cRe;
			aIm[p] = cIm;
			bRe[p] = twoC[p] * cRe - bRe[p];
			bIm[p] = twoC[p] * cIm - bIm[p];
		}
	}
	for (int p = 0; p < N; ++p)
		out[p] = sumRe[p] * sumRe[p] + sumIm[p] * sumIm[p];
}

// coeffA holds the numerator and coeffB the denominator without its leading 1. The sines are added
// rather than subtracted, which gives the complex conjugate; with real coefficients the magnitude
// is the same.
void evaluateSecondOrder(const CAudioFilterStage& stage, const double* cosW, const double* sinW, const double* cos2W,
	const double* sin2W, double* power, double* levels, std::int32_t n, bool isFirstStage)
{
	const double b0 = stage.coeffA[0], b1 = stage.coeffA[1], b2 = stage.coeffA[2];
	const double a1 = stage.coeffB[0], a2 = stage.coeffB[1];
	for (std::int32_t k = 0; k < n; ++k)
	{
		const double nr = b0 + b1 * cosW[k] + b2 * cos2W[k];
		const double ni = b1 * sinW[k] + b2 * sin2W[k];
		const double dr = 1.0 + a1 * cosW[k] + a2 * cos2W[k];
		const double di = a1 * sinW[k] + a2 * sin2W[k];
		const double g = std::max((nr * nr + ni * ni) / (dr * dr + di * di), kPowerFloor);
		accumulateStagePower(power, levels, k, g, isFirstStage);
	}
}

// The same scheme with one delay. For b0 = 0.5, b1 = 0 and a1 = −0.5 at angle 0, numerator and
// denominator are both 0.5, so g is 1 and the level 0 dB.
void evaluateFirstOrder(const CAudioFilterStage& stage, const double* cosW, const double* sinW, double* power,
	double* levels, std::int32_t n, bool isFirstStage)
{
	const double b0 = stage.coeffA[0], b1 = stage.coeffA[1];
	const double a1 = stage.coeffB[0];
	for (std::int32_t k = 0; k < n; ++k)
	{
		const double nr = b0 + b1 * cosW[k];
		const double ni = b1 * sinW[k];
		const double dr = 1.0 + a1 * cosW[k];
		const double di = a1 * sinW[k];
		const double g = std::max((nr * nr + ni * ni) / (dr * dr + di * di), kPowerFloor);
		accumulateStagePower(power, levels, k, g, isFirstStage);
	}
}

} // namespace

void CFilterResponse::CTrigTables::update(std::int32_t n, double w0, double ratio)
{
	// Exact comparison makes the grid itself the cache key: successive stages and filters on one
	// grid skip the trigonometry.
	if (n == pointCount && w0 == startAngle && ratio == angleRatio)
		return;
	if (n != pointCount)
	{
		pointCount = n;
		cosW.resize(n);
		sinW.resize(n);
		cos2W.resize(n);
		sin2W.resize(n);
	}
	startAngle = w0;
	angleRatio = ratio;
	++recomputeCount;
	double w = w0;
	for (std::int32_t k = 0; k < n; ++k)
	{
		cosW[k] = std::cos(w);
		sinW[k] = std::sin(w);
		cos2W[k] = std::cos(2.0 * w);
		sin2W[k] = std::sin(2.0 * w);
		// Repeated multiplication yields w0·ratio^k without a pow per point.
		w *= ratio;
	}
}

// Each chunk's hi equals the next chunk's lo, so the chunks cover 0 to n without gap or overlap.
// For n = 100 they start 0–3, 3–6, 6–9 and end with 96–100.
void CFilterResponse::CFIRJob::chunkRange(std::int32_t chunk, std::int32_t n, std::int32_t& lo, std::int32_t& hi)
{
	// 64-bit products: c·n overflows 32 bits for grids beyond 67 M points.
	lo = static_cast<std::int32_t>(static_cast<std::int64_t>(chunk) * n / kChunkCount);
	hi = static_cast<std::int32_t>(static_cast<std::int64_t>(chunk + 1) * n / kChunkCount);
}

bool CFilterResponse::CFIRJob::processChunk()
{
	// Relaxed order is enough, as the counter only has to give each chunk number to one thread. It
	// runs past kChunkCount, once for each thread that finds nothing left.
	const std::int32_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
	if (chunk >= kChunkCount)
		return false;
	std::int32_t lo = 0, hi = 0;
	chunkRange(chunk, pointCount, lo, hi);
	// With fewer points than chunks some ranges are empty: for n = 10, chunks 0 to 2 hold nothing
	// and chunk 3 holds point 0. Returning true keeps the caller drawing.
	if (lo >= hi)
		return true;
	constexpr int kSideBySide = 4;
	// Each chunk computes its start angle from lo rather than carrying it over, so chunks can be
	// taken in any order.
	double w = startAngle * std::pow(angleRatio, static_cast<double>(lo));
	double angles[kSideBySide], powers[kSideBySide];
	std::int32_t k = lo;
	for (; k + kSideBySide <= hi; k += kSideBySide)
	{
		for (int p = 0; p < kSideBySide; ++p)
		{
			angles[p] = w;
			w *= angleRatio;
		}
		firPowersAt<kSideBySide>(coefficients, coefficientCount, angles, powers);
		// Floored like the recursive stages: an all-zero FIR reads −2000 dB, not −inf.
		for (int p = 0; p < kSideBySide; ++p)
			accumulateStagePower(power, levels, k + p, std::max(powers[p], kPowerFloor), isFirstStage);
	}
	// The up to three points left over go one at a time.
	for (; k < hi; ++k)
	{
		firPowersAt<1>(coefficients, coefficientCount, &w, powers);
		accumulateStagePower(power, levels, k, std::max(powers[0], kPowerFloor), isFirstStage);
		w *= angleRatio;
	}
	return true;
}

CErrorChain* CFilterResponse::CFIRThread::run()
{
	while (job->processChunk())
	{
	}
	return nullptr;
}

// By the formula below, 8 processors give 3 − 1 = 2 workers; the clamp turns a negative limit into
// none.
int CFilterResponse::firWorkerLimit(int processors)
{
	// The same share of the machine as the window renderer: min(⌈0.37·P⌉, 9) − 1.
	return std::max(CWindowRenderer::renderThreadLimit(processors), 0);
}

void CFilterResponse::evaluateStage(const CAudioFilterStage* stage, double* power, double* levels, std::int32_t n,
	bool isFirstStage, double startAngle, double angleRatio)
{
	if (stage == nullptr || n < 0)
		return;
	const std::int32_t numerator = stage->coeffA.count();
	const std::int32_t denominator = stage->coeffB.count();
	if (denominator == 0)
	{
		evaluateFIR(*stage, power, levels, n, isFirstStage, startAngle, angleRatio);
		return;
	}
	// The denominator count leaves out the implicit leading 1, so it is one less than the
	// numerator's.
	const bool isFirstOrder = denominator == 1 && numerator == 2;
	const bool isSecondOrder = denominator == 2 && numerator == 3;
	if ((!isFirstOrder && !isSecondOrder) || n == 0)
		return;
	double single[4];
	const double *cosW = single, *sinW = single + 1, *cos2W = single + 2, *sin2W = single + 3;
	// Two or more points are treated as a grid and go through the shared tables.
	if (n >= 2)
	{
		trigTables.update(n, startAngle, angleRatio);
		cosW = trigTables.cosW.data();
		sinW = trigTables.sinW.data();
		cos2W = trigTables.cos2W.data();
		sin2W = trigTables.sin2W.data();
	}
	else
	{
		// The centre point alone: the grid's tables stay as they are.
		single[0] = std::cos(startAngle);
		single[1] = std::sin(startAngle);
		single[2] = std::cos(2.0 * startAngle);
		single[3] = std::sin(2.0 * startAngle);
	}
	if (isSecondOrder)
		evaluateSecondOrder(*stage, cosW, sinW, cos2W, sin2W, power, levels, n, isFirstStage);
	else
		evaluateFirstOrder(*stage, cosW, sinW, power, levels, n, isFirstStage);
}

void CFilterResponse::evaluateFIR(const CAudioFilterStage& stage, double* power, double* levels, std::int32_t n,
	bool isFirstStage, double startAngle, double angleRatio)
{
	CFIRJob job;
	job.coefficients = stage.coeffA.items();
	job.coefficientCount = stage.coeffA.count();
	job.power = power;
	job.levels = levels;
	job.startAngle = startAngle;
	job.angleRatio = angleRatio;
	job.pointCount = n;
	job.isFirstStage = isFirstStage;
	// An override of 0 forces the calling thread alone; a positive one applies even to short
	// filters and small grids.
	int workers = firWorkerOverride;
	if (workers < 0)
		workers = job.coefficientCount < kShortFIR || n < CFIRJob::kChunkCount ? 0 : firWorkerLimit(processorCount);
	if (workers < 1)
	{
		while (job.processChunk())
		{
		}
		return;
	}
	// Declared after job, so it is destroyed first and its threads' pointers to the job do not
	// outlive it.
	CWorkerThreadPool pool;
	for (int i = 0; i < workers; ++i)
	{
		// A failed add is not fatal: the threads already added and the calling thread still cover
		// all chunks.
		if (CErrorChain* error = pool.addThread(zemNew<CFIRThread>(job)))
		{
			CErrorChain::logAndRelease(error);
			break;
		}
	}
	for (int i = 0; i < pool.threadCount(); ++i)
		pool.thread(i)->startJob();
	// The calling thread draws chunks too, so the work gets done however late the workers start.
	while (job.processChunk())
	{
	}
	// An exhausted counter only means that all chunks are taken; a worker may still be writing its
	// last one, and job lives on this stack frame.
	if (CErrorChain* error = pool.waitAll(true))
		CErrorChain::logAndRelease(error);
}

} // namespace zem
