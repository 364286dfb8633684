#pragma once

#include "Audio/MIRVO/MIRVOKernelFrame.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zem {

// The raised-cosine glide of the biquad and one-pole kernels: c runs along 0.5 cos(pi m / L)
// from 0.5 to -0.5 over L samples; a ramped sample weighs the outgoing filter by c + 0.5 and
// the incoming one by 0.5 - c. Seven doubles as the kernel states store them.
struct MIRVORampOscillator
{
	double c;
	double cp;
	double half;
	double q;
	double step;
	double quarterTurn;
	double zero;

	void start(std::int32_t length)
	{
		step = std::numbers::pi / length;
		c = 0.5;
		cp = 0.5 * std::sin(std::numbers::pi / 2.0 - step);
		half = 0.5;
		q = 2.0 * std::cos(step);
		quarterTurn = std::numbers::pi / 2.0;
		zero = 0.0;
	}
	double outgoing() const { return c + 0.5; }
	double incoming() const { return 0.5 - c; }
	void advance()
	{
		const double next = q * c - cp;
		cp = c;
		c = next;
	}
};

// Glide length in samples: fs × seconds to the nearest integer, at least one sample.
inline std::int32_t rampLength(double sampleRate, double seconds)
{
	const double samples = std::round(sampleRate * seconds);
	if (!(samples >= 1.0))
		return 1;
	return samples > 1e9 ? 1000000000 : static_cast<std::int32_t>(samples);
}

// A process kernel with glides: arguments (output, state, input); `glide` runs up to the given
// samples of the running glide and returns how many it ran, `plain` runs the rest without one.
template <typename State, typename Glide, typename Plain>
void runGlidingKernel(MIRVOKernelFrame* frame, Glide glide, Plain plain)
{
	auto* out = static_cast<double*>(frame->arguments[0]);
	auto& state = *static_cast<State*>(frame->arguments[1]);
	const auto* in = static_cast<const double*>(frame->arguments[2]);
	std::int32_t done = 0;
	while (done < frame->count)
	{
		const std::int32_t left = frame->count - done;
		done += state.n > 0 ? glide(state, in + done, out + done, left) : plain(state, in + done, out + done, left);
	}
}

} // namespace zem
