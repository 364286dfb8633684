#include "Audio/Processes/CRoutingBridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

void CRoutingBridge::clear()
{
	written = 0;
	left = 0;
	holdLeft = 0;
}

std::int64_t CRoutingBridge::stretchAt(double rate)
{
	return std::clamp<std::int64_t>(std::lround(kFitSeconds * rate), kTaps, kLongestStretch);
}

void CRoutingBridge::reserve(double rate, std::int32_t count)
{
	// Worked out again only for another rate or a longer block than the last.
	if (rate != sizedRate || count > sizedCount)
	{
		sizedRate = rate;
		sizedCount = std::max(count, 0);
		const std::int64_t wanted = stretchAt(rate) + kTaps + sizedCount;
		sizedLength = 1;
		while (sizedLength < std::size_t(wanted) && sizedLength < std::size_t(kMemory))
			sizedLength <<= 1;
	}
	// With nothing heard the memory takes just the length needed; otherwise it only widens (a
	// narrower one would lose samples a fit may still read).
	if (written == 0)
		mask = sizedLength - 1;
	else if (sizedLength > mask + 1)
		widen(static_cast<std::int32_t>(sizedLength));
}

// Each remembered sample t moves from t modulo the old length to t modulo the new one: either
// it stays, or it goes past the old length, where nothing still to be moved lies.
void CRoutingBridge::widen(std::int32_t length)
{
	const std::size_t oldMask = mask;
	const std::size_t newMask = std::size_t(length) - 1;
	const std::int64_t kept = std::min<std::int64_t>(written, std::int64_t(oldMask) + 1);
	for (std::int64_t t = written - kept; t < written; ++t)
	{
		const std::size_t from = std::size_t(t) & oldMask;
		const std::size_t to = std::size_t(t) & newMask;
		if (to != from)
		{
			inputs[to] = inputs[from];
			outputs[to] = outputs[from];
		}
	}
	mask = newMask;
}

// Two copies into the ring per signal (every block pays this, so no per-sample work).
void CRoutingBridge::remember(const double* input, const double* output, std::int32_t count)
{
	const auto length = static_cast<std::int32_t>(mask + 1);
	const std::int32_t skipped = std::max(count - length, 0);
	written += skipped;
	const auto keep = [&](double* ring, const double* block) {
		std::int32_t done = skipped;
		while (done < count)
		{
			const auto at = static_cast<std::int32_t>(std::size_t(written + done - skipped) & mask);
			const std::int32_t run = std::min(count - done, length - at);
			if (block != nullptr)
				std::memcpy(ring + at, block + done, sizeof(double) * std::size_t(run));
			else
				std::fill(ring + at, ring + at + run, 0.0);
			done += run;
		}
	};
	keep(inputs, input);
	keep(outputs, output);
	written += count - skipped;
}

bool CRoutingBridge::start(const CRoutingBridge* neighbour, std::int64_t neighbourAt, double rate, std::int32_t holdSamples,
	std::int32_t movingSamples)
{
	left = 0;
	const auto stretch = stretchAt(rate);
	const auto fadeSamples = static_cast<std::int32_t>(std::lround(kFadeSeconds * rate));
	const std::int64_t reach = stretch + kTaps;
	if (written < reach)
		return false;
	// The neighbour's samples of the stretch must still be in its memory.
	if (neighbour != nullptr
		&& (neighbourAt < reach || neighbour->written - (neighbourAt - reach) > std::int64_t(neighbour->mask) + 1 || neighbourAt > neighbour->written))
		neighbour = nullptr;
	// The channel's own input tells the old sound wherever the routing only scaled it; the
	// neighbour's is taken in only where the mid and side mixed in more of it, and the squares
	// only where the triode stages coloured it.
	if (fit(CBasis::Own, nullptr, 0, stretch) > kOwnResidual
		&& (neighbour == nullptr || fit(CBasis::WithNeighbour, neighbour, neighbourAt, stretch) > kMaxResidual)
		&& (neighbour == nullptr || fit(CBasis::WithProducts, neighbour, neighbourAt, stretch) > kMaxResidual))
		return false;
	if (basis == CBasis::Own)
		neighbour = nullptr;
	// The filter's error at the last sample heard dies away over the first samples it tells, so
	// the old sound goes on from where the output was.
	joinError = outputs[std::size_t(written - 1) & mask] - toldAt(written - 1, neighbour, neighbourAt);
	joinDecay = std::exp(-1.0 / (kJoinSeconds * rate));
	for (std::int32_t k = 1; k < kTaps; ++k)
	{
		ownTail[kTaps - k] = inputAt(written - k);
		neighbourTail[kTaps - k] = neighbour != nullptr ? neighbour->inputAt(neighbourAt - k) : 0.0;
	}
	holdLeft = std::max(holdSamples, 0);
	movingLeft = std::max(movingSamples, 0);
	fadeLength = std::max(fadeSamples, 1);
	fadeLeft = fadeLength;
	windowLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(kWindowSeconds * rate)));
	waitLeft = static_cast<std::int32_t>(std::lround(kMaxWaitSeconds * rate));
	windowFill = 0;
	windowSum = 0.0;
	levelCount = 0;
	left = 1;
	return true;
}

std::int32_t CRoutingBridge::unknownsOf(CBasis basis)
{
	switch (basis)
	{
	case CBasis::Own: return kTaps;
	case CBasis::WithNeighbour: return kTaps * kInputs;
	case CBasis::WithProducts: return kUnknowns;
	}
	return kTaps;
}

template <typename OwnTap, typename OtherTap>
std::int32_t CRoutingBridge::rowOf(CBasis basis, double* row, OwnTap own, OtherTap other)
{
	std::int32_t n = 0;
	for (std::int32_t d = 0; d < kTaps; ++d)
		row[n++] = own(d);
	if (basis == CBasis::Own)
		return n;
	for (std::int32_t d = 0; d < kTaps; ++d)
		row[n++] = other(d);
	if (basis == CBasis::WithNeighbour)
		return n;
	for (std::int32_t d = 0; d < kProductTaps; ++d)
	{
		const double a = row[d];
		const double b = row[kTaps + d];
		row[n++] = a * a;
		row[n++] = a * b;
		row[n++] = b * b;
	}
	return n;
}

double CRoutingBridge::fit(CBasis with, const CRoutingBridge* neighbour, std::int64_t neighbourAt, std::int64_t stretch)
{
	basis = with;
	const std::int32_t n = unknownsOf(with);
	double matrix[kUnknowns][kUnknowns] = {};
	double vector[kUnknowns] = {};
	double row[kUnknowns] = {};
	for (std::int64_t t = written - stretch; t < written; ++t)
	{
		rowOf(
			with, row, [&](std::int32_t d) { return inputAt(t - d); },
			[&](std::int32_t d) { return neighbour->inputAt(t - d - written + neighbourAt); });
		const double y = outputs[std::size_t(t) & mask];
		for (std::int32_t a = 0; a < n; ++a)
		{
			vector[a] += row[a] * y;
			for (std::int32_t b = 0; b <= a; ++b)
				matrix[a][b] += row[a] * row[b];
		}
	}
	if (!solve(matrix, vector, n))
		return 1.0;
	std::copy(vector, vector + n, weights);
	return residualShare(neighbour, neighbourAt, stretch);
}

// What the fitted filter tells of remembered sample t.
double CRoutingBridge::toldAt(std::int64_t t, const CRoutingBridge* neighbour, std::int64_t neighbourAt) const
{
	double row[kUnknowns] = {};
	const std::int32_t n = rowOf(
		basis, row, [&](std::int32_t d) { return inputAt(t - d); },
		[&](std::int32_t d) { return neighbour->inputAt(t - d - written + neighbourAt); });
	double told = 0.0;
	for (std::int32_t a = 0; a < n; ++a)
		told += weights[a] * row[a];
	return told;
}

// The share of the output's energy over the stretch that the fitted filter leaves unexplained.
double CRoutingBridge::residualShare(const CRoutingBridge* neighbour, std::int64_t neighbourAt, std::int64_t stretch) const
{
	double energy = 0.0;
	double residual = 0.0;
	for (std::int64_t t = written - stretch; t < written; ++t)
	{
		const double y = outputs[std::size_t(t) & mask];
		const double error = y - toldAt(t, neighbour, neighbourAt);
		energy += y * y;
		residual += error * error;
	}
	return energy > 0.0 ? residual / energy : 1.0;
}

// Cholesky on the lower triangle, with a slight ridge so that a signal the same on both inputs
// (or silent) still gives one answer.
bool CRoutingBridge::solve(double (*matrix)[kUnknowns], double* vector, std::int32_t n)
{
	double trace = 0.0;
	for (std::int32_t a = 0; a < n; ++a)
		trace += matrix[a][a];
	if (!(trace > 1e-20))
		return false;
	const double ridge = 1e-9 * trace / n;
	for (std::int32_t a = 0; a < n; ++a)
		matrix[a][a] += ridge;
	for (std::int32_t a = 0; a < n; ++a)
	{
		for (std::int32_t b = 0; b <= a; ++b)
		{
			double sum = matrix[a][b];
			for (std::int32_t k = 0; k < b; ++k)
				sum -= matrix[a][k] * matrix[b][k];
			if (a == b)
			{
				if (!(sum > 0.0))
					return false;
				matrix[a][a] = std::sqrt(sum);
			}
			else
				matrix[a][b] = sum / matrix[b][b];
		}
	}
	for (std::int32_t a = 0; a < n; ++a)
	{
		double sum = vector[a];
		for (std::int32_t k = 0; k < a; ++k)
			sum -= matrix[a][k] * vector[k];
		vector[a] = sum / matrix[a][a];
	}
	for (std::int32_t a = n - 1; a >= 0; --a)
	{
		double sum = vector[a];
		for (std::int32_t k = a + 1; k < n; ++k)
			sum -= matrix[k][a] * vector[k];
		vector[a] = sum / matrix[a][a];
	}
	return std::isfinite(vector[0]);
}

double CRoutingBridge::tapOf(const double* block, const double* tail, std::int32_t i, std::int32_t d) const
{
	const std::int32_t j = i - d;
	if (j >= 0)
		return block != nullptr ? block[j] : 0.0;
	return tail[kTaps + j];
}

void CRoutingBridge::keepTail(double* tail, const double* block, std::int32_t count)
{
	// Oldest first: a short block reads the tail's newer entries before they are overwritten.
	for (std::int32_t k = kTaps - 1; k >= 1; --k)
	{
		const std::int32_t j = count - k;
		tail[kTaps - k] = j >= 0 ? (block != nullptr ? block[j] : 0.0) : tail[kTaps - k + count];
	}
}

bool CRoutingBridge::settlesWith(double sample)
{
	windowSum += sample * sample;
	if (++windowFill < windowLength)
		return false;
	const double level = 10.0 * std::log10(windowSum / windowLength + 1e-30);
	windowFill = 0;
	windowSum = 0.0;
	std::copy(lastLevels + 1, lastLevels + kSteadyWindows, lastLevels);
	lastLevels[kSteadyWindows - 1] = level;
	levelCount = std::min(levelCount + 1, kSteadyWindows);
	if (levelCount < kSteadyWindows)
		return false;
	const auto [lowest, highest] = std::minmax_element(lastLevels, lastLevels + kSteadyWindows);
	return *highest - *lowest < kSteadyDb;
}

void CRoutingBridge::blend(double* output, const double* input, const double* neighbourInput, std::int32_t count)
{
	double row[kUnknowns] = {};
	for (std::int32_t i = 0; i < count && left > 0; ++i)
	{
		const std::int32_t n = rowOf(
			basis, row, [&](std::int32_t d) { return tapOf(input, ownTail, i, d); },
			[&](std::int32_t d) { return tapOf(neighbourInput, neighbourTail, i, d); });
		double old = 0.0;
		for (std::int32_t a = 0; a < n; ++a)
			old += weights[a] * row[a];
		joinError *= joinDecay;
		old += joinError;
		double share = 0.0;
		if (holdLeft > 0)
			--holdLeft;
		else if (movingLeft > 0)
			--movingLeft;
		else if (waitLeft > 0)
		{
			--waitLeft;
			if (settlesWith(output[i]))
				waitLeft = 0;
		}
		else
		{
			share = 0.5 - 0.5 * std::cos(M_PI * double(fadeLength - fadeLeft + 1) / double(fadeLength));
			left = --fadeLeft > 0 ? 1 : 0;
		}
		output[i] = old + (output[i] - old) * share;
	}
	keepTail(ownTail, input, count);
	keepTail(neighbourTail, neighbourInput, count);
}

} // namespace zem
