#include "Audio/Processes/CMeterStats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// The level kernel follows the loudest (maximum), the compression kernel its mirror image, the
// deepest gain (minimum): a new extreme is taken at once, a retreat smoothed by the release.
template <bool TracksMaximum>
void CMeterStats::kernelExtreme(const double* x, const double*, std::int32_t count)
{
	auto further = [](double a, double b) { return TracksMaximum ? std::max(a, b) : std::min(a, b); };
	double peak = blockPeak;
	double ms = meanSquare1;
	double held = level;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double s = x[i] * x[i];
		peak = further(peak, s);
		ms += (s - ms) * aRms;
		if (TracksMaximum ? ms <= held : held <= ms)
			held += (ms - held) * aRelease;
		else
			held = ms;
		peak = further(peak, held);
	}
	blockPeak = peak;
	meanSquare1 = ms;
	level = held;
}

void CMeterStats::kernelCompressionBias(const double* x, const double*, std::int32_t count)
{
	double peak = blockPeak;
	double ms = meanSquare1;
	double held = level;
	double b = bias;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double square = x[i] * x[i];
		const double v = square / std::max(b, kMinBias);
		peak = std::min(peak, v);
		ms += (v - ms) * aRms;
		b += (square - b) * aBias;
		if (held <= ms)
			held += (ms - held) * aRelease;
		else
			held = ms;
		peak = std::min(peak, held);
	}
	blockPeak = peak;
	meanSquare1 = ms;
	level = held;
	bias = b;
}

void CMeterStats::kernelDiff(const double* x, const double* y, std::int32_t count)
{
	double ms1 = meanSquare1;
	double ms2 = meanSquare2;
	for (std::int32_t i = 0; i < count; ++i)
	{
		ms1 += (x[i] * x[i] - ms1) * aRms;
		ms2 += (y[i] * y[i] - ms2) * aRms;
	}
	meanSquare1 = ms1;
	meanSquare2 = ms2;
}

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
