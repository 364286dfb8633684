/*
 * Turns the merged spectrum of several channels into one curve point per column. update runs the
 * chain: mergeChannels leaves the bins linear in magnitudes and in decibels in merged, updateTilt
 * and, if asked for, smooth fill their tables, the column loop samples and tilts, and alignPoints
 * shifts the result. The merge has to come first, because the later steps read the bin count,
 * sample rate and block size it sets. Positions count bins without smoothing and points of the
 * smoothed grid with it.
 */
#include "UI/CSpectrumCurve.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CFastLogExp.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zem {

namespace {

struct CSmoothingWidth
{
	// Nominal width in octaves, and the factor that widens the window above its centre.
	double octaves;
	double upperEdge;
};

// Row smoothing - 1, so 4 selects a third of an octave. The rows are not sorted by width: settings
// 12 to 15 are narrower than setting 1, and moving a row changes what a setting selects.
constexpr CSmoothingWidth kSmoothingWidths[CSpectrumCurve::kMaxSmoothing] = {
	{1.0 / 6.0, 1.0},
	{1.0 / 5.0, 1.0},
	{1.0 / 4.0, 1.0},
	{1.0 / 3.0, 1.01},
	{1.0 / 2.0, 1.04},
	{2.0 / 3.0, 1.06},
	{3.0 / 4.0, 1.09},
	{1.0, 1.13},
	{1.5, 1.19},
	{2.0, 1.22},
	{2.5, 1.27},
	{1.0 / 9.0, 1.0},
	{1.0 / 12.0, 1.0},
	{1.0 / 24.0, 1.0},
	{1.0 / 48.0, 1.0},
};

// The audio side never sends these, but a damaged packet must not poison the whole merge.
double finiteMagnitude(double v)
{
	return std::isfinite(v) ? v : 0.0;
}

// The added 1e-15 keeps the logarithm finite: a magnitude of 0 gives 20 × -15 = -300, the level of
// kSilentDb.
double spectrumDecibels(double v)
{
	return 20.0 * std::log10(std::fabs(v) + 1e-15);
}

double spectrumSign(double v)
{
	return v < 0.0 ? -1.0 : 1.0;
}

} // namespace

// Works on the segment from s[q] to s[q + 1], where t is the fraction of x. The polynomial gives
// y1 at t = 0 and y1 + d1 = y2 at t = 1, so neighbouring segments meet; t1 and t2 are its slopes
// there. Needs a length of at least 1; neighbours missing at either end repeat the nearest value.
double spectrumCubicAt(const double* s, std::int32_t length, double x)
{
	const auto q = std::clamp(static_cast<std::int32_t>(x), 0, length - 1);
	const double t = x - q;
	const double y1 = s[q];
	const double y0 = q > 0 ? s[q - 1] : y1;
	double y2 = y1;
	double y3 = y1;
	if (q < length - 2)
	{
		y2 = s[q + 1];
		y3 = s[q + 2];
	}
	else if (q + 1 < length)
	{
		y2 = s[q + 1];
		y3 = y2;
	}
	const double d0 = y1 - y0;
	const double d1 = y2 - y1;
	const double d2 = y3 - y2;
	// The two signs add up to ±2 when both differences point the same way and to 0 at a peak or
	// dip, which drops this part of the slope there.
	const double m1 = (spectrumSign(d0) + spectrumSign(d1)) * std::min({std::fabs(d0), std::fabs(d1), std::fabs(y2 - y0) / 4.0});
	const double m2 = (spectrumSign(d1) + spectrumSign(d2)) * std::min({std::fabs(d1), std::fabs(d2), std::fabs(y3 - y1) / 4.0});
	const double t1 = m1 / 2.0 + (d1 + 0.6 * d0) / 4.0;
	const double t2 = m2 / 2.0 + (d1 + 0.6 * d2) / 4.0;
	return y1 + t1 * t + (3.0 * d1 - 2.0 * t1 - t2) * t * t + (t1 + t2 - 2.0 * d1) * t * t * t;
}

CSpectrumCurve::~CSpectrumCurve()
{
	if (merged != nullptr)
		zemDelete(merged);
}

// The first channel with data sets the format; others join only with the same bin count and sample
// rate, as bins are combined by index. Without such a channel, or when it has at most one bin,
// sampleRate stays 0, which makes update clear the points.
void CSpectrumCurve::mergeChannels()
{
	if (merged == nullptr)
		merged = zemNew<CAudioVizDataSpectrum>();
	sampleRate = 0.0;
	binCount = 0;
	const std::int32_t channels = std::min(packets.count(), hasData.count());
	std::int32_t first = 0;
	while (first < channels && !(hasData[first] && packets[first] != nullptr))
		++first;
	if (first == channels || packets[first]->values.size() <= 1)
	{
		if (first < channels)
			binCount = packets[first]->values.size();
		merged->values.resize(0);
		return;
	}
	const CAudioVizDataSpectrum& source = *packets[first];
	sampleRate = source.sampleRate;
	binCount = source.values.size();
	merged->sampleRate = source.sampleRate;
	merged->blockSize = source.blockSize;
	merged->spectrumType = source.spectrumType;
	merged->window = source.window;
	merged->timeSpan = source.timeSpan;
	if (merged->values.size() != binCount)
		merged->values.resize(binCount);
	// True for types 1 and 3: these keep the larger magnitude of each bin, the other types add.
	const bool byMaximum = (source.spectrumType & ~2) == 1;
	double* out = merged->values.data();
	std::int32_t taken = 0;
	for (std::int32_t k = first; k < channels; ++k)
	{
		const CAudioVizDataSpectrum* packet = packets[k];
		if (!hasData[k] || packet == nullptr || packet->values.size() != binCount || packet->sampleRate != sampleRate)
			continue;
		const double* in = packet->values.data();
		if (taken == 0)
			for (std::int32_t b = 0; b < binCount; ++b)
				out[b] = finiteMagnitude(in[b]);
		else if (byMaximum)
			for (std::int32_t b = 0; b < binCount; ++b)
				out[b] = std::max(out[b], finiteMagnitude(in[b]));
		else
			for (std::int32_t b = 0; b < binCount; ++b)
				out[b] += finiteMagnitude(in[b]);
		++taken;
	}
	// The linear values are copied out before toDecibels overwrites out, which is merged's own
	// storage: windowEstimate weights magnitudes, while the cubic reads decibels.
	magnitudes.setCount(binCount);
	const double divisor = taken >= 2 ? taken : 1.0;
	for (std::int32_t b = 0; b < binCount; ++b)
		magnitudes[b] = out[b] / divisor;
	toDecibels(magnitudes.items(), out, binCount);
}

// 20·log10(|v| + 1e-15) of every bin; the four-lane logarithm where the processor has it, as a
// large FFT's bins cost more in logarithms than everything else of a frame.
void CSpectrumCurve::toDecibels(const double* in, double* out, std::int32_t count)
{
	if (!CFastLogExp::isAvailable())
	{
		for (std::int32_t b = 0; b < count; ++b)
			out[b] = spectrumDecibels(in[b]);
		return;
	}
	for (std::int32_t b = 0; b < count; ++b)
		out[b] = std::fabs(in[b]) + 1e-15;
	CFastLogExp::logBlock(out, out, count);
	const double scale = 20.0 / std::numbers::ln10;
	for (std::int32_t b = 0; b < count; ++b)
		out[b] *= scale;
}

double CSpectrumCurve::levelScale() const
{
	return levelMax == levelMin ? 1.0 : 1.0 / (levelMax - levelMin);
}

// Decibels added per column: slope per octave away from 1000 Hz plus a constant, so slope 3 adds 6
// at 4000 Hz. Without alignZero the constant follows the block size, 0 for 2048 and 6.02 for 8192.
// ratio is no part of the cache key, as the edges and the column count determine it.
void CSpectrumCurve::updateTilt(double ratio)
{
	const std::int32_t blockSize = merged->blockSize;
	if (tilt.count() == columns && tiltCache.slope == slope && tiltCache.freqLeft == freqLeft &&
		tiltCache.freqRight == freqRight && tiltCache.blockSize == blockSize && tiltCache.alignZero == alignZero)
		return;
	tiltCache = {slope, freqLeft, freqRight, blockSize, alignZero};
	tilt.setCount(columns);
	const double base = alignZero ? 3.01 : 10.0 * std::log10(blockSize / 2048.0);
	for (std::int32_t i = 0; i < columns; ++i)
		tilt[i] = slope * std::log2(freqLeft * std::pow(ratio, i) / 1000.0) + base;
}

void CSpectrumCurve::update(bool useColumnMax, bool toWindow)
{
	mergeChannels();
	// The negated comparisons also refuse NaN. Past this test the logarithms of the frequency
	// ratio and the divisions by columns - 1 below are defined.
	if (!(sampleRate > 0.0) || 2.0 * freqLeft > sampleRate || !(freqLeft > 0.0) || !(freqRight > freqLeft) || columns < 2 ||
		binCount < 2)
	{
		points.clear();
		return;
	}
	const double ratio = std::pow(freqRight / freqLeft, 1.0 / (columns - 1));
	updateTilt(ratio);
	const std::int32_t index = std::min(smoothing, kMaxSmoothing);
	const double* s = merged->values.data();
	std::int32_t length = binCount;
	double start = binPosition(freqLeft);
	double step = 0.0;
	double stop = binCount;
	if (index >= 1)
	{
		smooth(index);
		s = smoothed.items();
		length = smoothed.count();
		step = (length - 1.0) / (columns - 1);
		// Has to equal the ratio smooth used for its grid, or stop would end the curve at the
		// wrong column.
		const double gridRatio = std::pow(freqRight / freqLeft, 1.0 / (length - 1.0));
		stop = std::log(sampleRate / 2.0 / freqLeft) / std::log(gridRatio);
	}
	// Column position g(i) and lower edge l(i), in units of s.
	const double halfStep = 1.0 / std::sqrt(ratio);
	// Without smoothing the positions grow by the column ratio: one multiply a column instead
	// of a power (the drift over a few thousand columns stays far below a bin).
	double geometric = start;
	auto position = [&](std::int32_t i) { return index >= 1 ? i * step : geometric; };
	auto lowerEdge = [&](std::int32_t i, double g) { return index >= 1 ? (i - 0.5) * step : g * halfStep; };

	const double scale = levelScale();
	const double height = bottom - top;
	points.setCount(columns);
	bool isMaximumPhase = false;
	std::int32_t kept = columns;
	for (std::int32_t i = 0; i < columns; ++i)
	{
		const double g = position(i);
		const double gNext = index >= 1 ? (i + 1) * step : g * ratio;
		geometric = gNext;
		if (stop <= g)
		{
			kept = i;
			break;
		}
		const double low = lowerEdge(i, g);
		const double high = lowerEdge(i + 1, gNext);
		// Once a column spans a whole bin or grid point, the loop stays with maxima up to its last
		// column.
		if (!isMaximumPhase && (high - low >= 1.0) && useColumnMax)
			isMaximumPhase = true;
		double value = 0.0;
		if (!isMaximumPhase)
			value = spectrumCubicAt(s, length, g);
		else
		{
			// Rounded edges make half-open ranges that join without gap or overlap: low 10.3 and
			// high 12.6 cover bins 10 to 12, and the next column starts at 13. The cap on high
			// keeps the conversion to int32 defined.
			const auto a = std::clamp(static_cast<std::int32_t>(low + 0.5), 0, length - 1);
			const auto z = std::min(static_cast<std::int32_t>(std::min(high + 0.5, 2147483647.0)), length);
			value = s[a];
			for (std::int32_t j = a + 1; j < z; ++j)
				value = std::max(value, s[j]);
		}
		const double level = value + tilt[i];
		// levelMax lands on top and levelMin on bottom, without clamping: with -90 to 0 dB over
		// rows 0 to 300, -30 dB gives 300 × (1 - 60 / 90) = 100.
		if (toWindow)
			points[i] = {i + originX, top + height * (1.0 - (level - levelMin) * scale)};
		else
			points[i] = {static_cast<double>(i), level};
	}
	points.setCount(kept);
	if (toWindow)
		alignPoints();
}

// Rows grow downwards, so a positive gainShift lifts the curve: 6 dB of a 90 dB range over 300
// rows is a shift of -20. Mode 1 puts the highest point on top, mode 2 the mean row in the middle;
// both measure the unshifted points, so the gain still shows after alignment.
void CSpectrumCurve::alignPoints()
{
	const std::int32_t n = points.count();
	double shift = -gainShift * (bottom - top) * levelScale();
	if (n > 0 && offsetMode == 1)
	{
		double highest = points[0].y;
		for (const CPixelPoint& p : points)
			highest = std::min(highest, p.y);
		shift += top - highest;
	}
	else if (n > 0 && offsetMode == 2)
	{
		double sum = 0.0;
		for (const CPixelPoint& p : points)
			sum += p.y;
		shift += top + (bottom - top) / 2.0 - sum / n;
	}
	if (shift != 0.0)
		for (CPixelPoint& p : points)
			p.y += shift;
}

// Undoes the row mapping of update but not the shift of alignPoints, and so fits only points made
// with toWindow. In the example there, row 100 reads as -90 + (1 - 100 / 300) × 90 = -30.
double CSpectrumCurve::levelAtPoint(std::int32_t i) const
{
	if (i < 0 || i >= points.count())
		return kSilentDb;
	const double height = bottom - top;
	if (height == 0.0)
		return levelMin;
	const double range = levelMax == levelMin ? 1.0 : levelMax - levelMin;
	return levelMin + (1.0 - (points[i].y - top) / height) * range;
}

// Fills smoothed with levels on a logarithmic grid from freqLeft to freqRight; index starts at 1.
// Narrower windows get a denser grid: a quarter octave takes 16 / 0.5 = 32 steps per octave, so
// ten octaves need 321 points.
void CSpectrumCurve::smooth(std::int32_t index)
{
	const CSmoothingWidth& width = kSmoothingWidths[index - 1];
	const double octaves = std::log2(freqRight / freqLeft);
	const auto count = static_cast<std::int32_t>(std::min(std::ceil(16.0 * octaves / std::sqrt(width.octaves) + 1.0), 1e6));
	smoothed.setCount(count);
	const double perOctave = (count - 1) / octaves;
	const double gridRatio = std::exp2(1.0 / perOctave);
	const double lowFactor = std::exp2(-1.5 * width.octaves);
	for (std::int32_t m = 0; m < count; ++m)
	{
		const double centre = binPosition(freqLeft * std::pow(gridRatio, m));
		// The window starts 1.5 widths below the centre and reaches as many bins above it, times
		// upperEdge: for 2/3 octave, centre 100 gives lo 50 and hi 100 + 50 × 1.06 = 153.
		const double lo = centre * lowFactor;
		const double hi = centre + (centre - lo) * width.upperEdge;
		const double w = hi - lo;
		const double j0 = std::ceil(lo);
		if (!(j0 < binCount))
		{
			smoothed[m] = kSilentDb;
			continue;
		}
		// Each estimate is computed only where it counts. Between 5 and 10 bins they blend, so the
		// curve has no step: width 7 takes 0.4 of e1 and 0.6 of e2.
		const double e1 = w > 5.0 ? windowEstimate(lo, hi, static_cast<std::int32_t>(j0)) : 0.0;
		const double e2 = w < 10.0 ? sampledEstimate(lo, hi) : 0.0;
		if (w >= 10.0)
			smoothed[m] = e1;
		else if (w <= 5.0)
			smoothed[m] = e2;
		else
			smoothed[m] = e1 * (w / 5.0 - 1.0) + e2 * (2.0 - w / 5.0);
	}
}

// Hann weights over [lo, hi] on the magnitudes; the cosines follow a recurrence, so a grid point
// costs the same whatever its width. Past the last bin the spectrum goes on as a straight line
// through the means of its last eight bins.
double CSpectrumCurve::windowEstimate(double lo, double hi, std::int32_t j0) const
{
	const double w = hi - lo;
	const double delta = 2.0 * std::numbers::pi / w;
	const double factor = 2.0 * std::cos(delta);
	const double hiWhole = std::floor(std::min(hi, 2147483647.0));
	const std::int32_t last = binCount - 1;
	const std::int32_t j1 = std::max(j0, static_cast<std::int32_t>(std::min(hiWhole, static_cast<double>(last))));
	// Even and odd bins follow recurrences of their own (step 2·delta), so the two chains of
	// dependent multiplies overlap.
	const double pairFactor = factor * factor - 2.0;
	double evenCos = std::cos(delta * (j0 - lo));
	double oddCos = std::cos(delta * (j0 + 1 - lo));
	double evenPrev = std::cos(delta * (j0 - 2 - lo));
	double oddPrev = std::cos(delta * (j0 - 1 - lo));
	double weightedEven = 0.0;
	double weightedOdd = 0.0;
	double totalEven = 0.0;
	double totalOdd = 0.0;
	std::int32_t j = j0;
	const double* m = magnitudes.items();
	for (; j + 1 <= j1; j += 2)
	{
		const double evenWeight = 0.5 - 0.5 * evenCos;
		const double oddWeight = 0.5 - 0.5 * oddCos;
		weightedEven += evenWeight * m[j];
		weightedOdd += oddWeight * m[j + 1];
		totalEven += evenWeight;
		totalOdd += oddWeight;
		const double nextEven = pairFactor * evenCos - evenPrev;
		const double nextOdd = pairFactor * oddCos - oddPrev;
		evenPrev = evenCos;
		oddPrev = oddCos;
		evenCos = nextEven;
		oddCos = nextOdd;
	}
	double weighted = weightedEven + weightedOdd;
	double total = totalEven + totalOdd;
	// The chains stand at bins j and j + 1: what remains follows one recurrence from there.
	double current = evenCos;
	double previous = j > j0 ? oddPrev : std::cos(delta * (j - 1 - lo));
	for (; j <= j1; ++j)
	{
		const double weight = 0.5 - 0.5 * current;
		weighted += weight * m[j];
		total += weight;
		const double next = factor * current - previous;
		previous = current;
		current = next;
	}
	if (hiWhole > last && binCount >= 8)
	{
		double recent = 0.0;
		double before = 0.0;
		for (std::int32_t k = 0; k < 4; ++k)
		{
			recent += magnitudes[j1 - k];
			before += magnitudes[j1 - 4 - k];
		}
		// Twice the recent mean less the one before: 0.2 and 0.3 give 0.1. This one value stands
		// for each bin past the end, and current already holds the cosine of bin j1 + 1.
		const double extrapolated = 2.0 * recent / 4.0 - before / 4.0;
		for (double j = j1 + 1; j <= hiWhole; ++j)
		{
			const double weight = 0.5 - 0.5 * current;
			weighted += weight * extrapolated;
			total += weight;
			const double next = factor * current - previous;
			previous = current;
			current = next;
		}
	}
	return spectrumDecibels(weighted / (1e-300 + total));
}

// Twelve Hann-weighted samples of the decibel curve across the window; narrow windows see too
// few bins for the weighted magnitudes to be smooth.
double CSpectrumCurve::sampledEstimate(double lo, double hi) const
{
	const double w = hi - lo;
	const double* levels = merged->values.data();
	const double factor = std::sqrt(3.0);
	// cos(2 pi n / 12) for n = 0 and n = -1.
	double current = 1.0;
	double previous = factor / 2.0;
	double weighted = 0.0;
	double total = 0.0;
	// Sample 0 has weight 0. smooth passes lo of at most binCount - 1 and w below 10, so sample 1,
	// at lo + w / 12, still lies below binCount and total is positive.
	for (std::int32_t n = 0;; ++n)
	{
		const double x = lo + n * w / 12.0;
		if (!(x < hi) || !(x < binCount))
			break;
		const double weight = 0.5 - 0.5 * current;
		weighted += weight * spectrumCubicAt(levels, binCount, x);
		total += weight;
		const double next = factor * current - previous;
		previous = current;
		current = next;
	}
	return weighted / (1e-300 + total);
}

} // namespace zem
