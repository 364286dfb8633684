/*
 * Synthesises a stereo drum loop by adding decaying voices into two buffers. render walks through
 * sixteenth-note steps, looks up a velocity for kick, snare and hat, and lets each voice add its
 * samples from the step's first frame, so overlapping hits sum. Snare and hat draw from one shared
 * noise state, which makes the order of the calls part of the sound. Scaling to the target peak
 * comes last, once every hit is in.
 */
#include "tools/kesp-render/CDrumPattern.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zem::render {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kStepSeconds = 0.125; // a sixteenth note at 120 beats per minute
constexpr int kStepsPerBar = 16;

// Velocities per sixteenth of a bar (0: no hit); the second line of each is the variation of
// every other bar.
constexpr double kKicks[2][kStepsPerBar] = {{1.0, 0, 0, 0, 0, 0, 0, 0, 0.9, 0, 0, 0, 0, 0, 0, 0},
	{1.0, 0, 0, 0, 0, 0, 0, 0.5, 0.9, 0, 0.7, 0, 0, 0, 0, 0}};
constexpr double kSnares[2][kStepsPerBar] = {{0, 0, 0, 0, 0.9, 0, 0, 0.2, 0, 0, 0, 0, 0.9, 0, 0, 0},
	{0, 0, 0, 0, 0.9, 0, 0, 0, 0, 0.15, 0, 0, 0.9, 0, 0.3, 0.25}};
constexpr double kHats[kStepsPerBar] = {0.5, 0, 0.3, 0, 0.5, 0, 0.3, 0, 0.5, 0, 0.3, 0, 0.5, 0, 0.4, 0.2};

// One-pole low-pass coefficient for a corner frequency.
double onePole(double frequency, double rate)
{
	// At 48000 Hz a 250 Hz corner gives about 0.032: the filter state moves some 3 % of the way to
	// each new sample.
	return 1.0 - std::exp(-kTwoPi * frequency / rate);
}

void addSample(std::vector<std::vector<double>>& out, std::int64_t frame, double value, double left, double right)
{
	// The voices do not look at the buffer's length; a tail that runs past the end is dropped
	// here.
	if (frame < 0 || frame >= static_cast<std::int64_t>(out[0].size()))
		return;
	out[0][static_cast<std::size_t>(frame)] += value * left;
	out[1][static_cast<std::size_t>(frame)] += value * right;
}

} // namespace

double CDrumPattern::CNoise::next()
{
	// xorshift64*: the top 53 bits as a uniform number in [-1, 1).
	state ^= state >> 12;
	state ^= state << 25;
	state ^= state >> 27;
	const std::uint64_t bits = (state * 0x2545F4914F6CDD1DULL) >> 11;
	// A double holds 53 bits exactly, so the largest result stays just under 1 and no rounding can
	// reach it.
	return static_cast<double>(bits) * (2.0 / 9007199254740992.0) - 1.0;
}

void CDrumPattern::addKick(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate)
{
	const auto length = static_cast<std::int64_t>(0.6 * rate);
	double phase = 0.0;
	for (std::int64_t i = 0; i < length; ++i)
	{
		const double t = static_cast<double>(i) / rate;
		// The pitch falls from 160 Hz to 55 Hz within the first tens of milliseconds.
		const double frequency = 55.0 + 105.0 * std::exp(-t / 0.025);
		// The phase is summed sample by sample because the frequency keeps changing; sin(2 pi f t)
		// with a falling f would give another pitch.
		phase += kTwoPi * frequency / rate;
		const double attack = std::min(1.0, t / 0.001);
		const double value = std::sin(phase) * std::exp(-t / 0.22) * attack;
		addSample(out, start + i, gain * value, 1.0, 1.0);
	}
}

void CDrumPattern::addSnare(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate, CNoise& noise)
{
	const auto length = static_cast<std::int64_t>(0.3 * rate);
	const double highPass = onePole(250.0, rate);
	const double lowPass = onePole(5000.0, rate);
	double low = 0.0;
	double band1 = 0.0;
	double band2 = 0.0;
	double phase = 0.0;
	for (std::int64_t i = 0; i < length; ++i)
	{
		const double t = static_cast<double>(i) / rate;
		const double white = noise.next();
		// High-passed (white minus its low part), then low-passed twice: a band of noise.
		low += highPass * (white - low);
		band1 += lowPass * ((white - low) - band1);
		band2 += lowPass * (band1 - band2);
		phase += kTwoPi * 185.0 / rate;
		const double attack = std::min(1.0, t / 0.0005);
		const double value = attack * (1.6 * band2 * std::exp(-t / 0.07) + 0.45 * std::sin(phase) * std::exp(-t / 0.045));
		addSample(out, start + i, gain * value, 0.6, 0.5);
	}
}

void CDrumPattern::addHat(std::vector<std::vector<double>>& out, std::int64_t start, double gain, double rate, CNoise& noise,
	double decay)
{
	// Six decay times: the envelope is down to exp(-6), about 0.0025, where the hit is cut off.
	const auto length = static_cast<std::int64_t>(decay * 6.0 * rate);
	const double corner = onePole(7000.0, rate);
	double low = 0.0;
	for (std::int64_t i = 0; i < length; ++i)
	{
		const double t = static_cast<double>(i) / rate;
		const double white = noise.next();
		low += corner * (white - low);
		addSample(out, start + i, gain * 0.5 * (white - low) * std::exp(-t / decay), 0.4, 0.55);
	}
}

void CDrumPattern::normalize(std::vector<std::vector<double>>& out, double peakDb)
{
	double peak = 0.0;
	for (const std::vector<double>& channel : out)
		for (double x : channel)
			peak = std::max(peak, std::fabs(x));
	// Silence has no peak to scale, and the division below would be by zero.
	if (peak <= 0.0)
		return;
	// For -3 dB the new peak is about 0.708. One factor for both channels keeps the stereo
	// balance.
	const double scale = std::pow(10.0, peakDb / 20.0) / peak;
	for (std::vector<double>& channel : out)
		for (double& x : channel)
			x *= scale;
}

std::vector<std::vector<double>> CDrumPattern::render(double sampleRate, double seconds, std::uint64_t seed)
{
	const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
	std::vector<std::vector<double>> out(kChannels, std::vector<double>(frames, 0.0));
	// The generator never leaves state 0 and would then return -1 for every sample, so seed 0 is
	// taken as 1.
	CNoise noise{seed != 0 ? seed : 1};
	const auto steps = static_cast<int>(seconds / kStepSeconds);
	for (int step = 0; step < steps; ++step)
	{
		// Each start is computed from the step number instead of being added up, so rounding
		// errors do not gather: at 44100 Hz step 1 falls on 5512.5 and becomes 5513, step 2 is
		// exactly 11025.
		const auto start = static_cast<std::int64_t>(std::llround(step * kStepSeconds * sampleRate));
		const int bar = step / kStepsPerBar;
		const int inBar = step % kStepsPerBar;
		if (const double velocity = kKicks[bar % 2][inBar]; velocity > 0.0)
			addKick(out, start, velocity, sampleRate);
		if (const double velocity = kSnares[bar % 2][inBar]; velocity > 0.0)
			addSnare(out, start, velocity, sampleRate, noise);
		if (const double velocity = kHats[inBar]; velocity > 0.0)
			addHat(out, start, velocity, sampleRate, noise, inBar == 14 ? 0.06 : 0.015);
	}
	normalize(out, kPeakDb);
	return out;
}

} // namespace zem::render
