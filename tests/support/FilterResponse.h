/*
 * Evaluates filters in two ways: the free functions compute a frequency response from stage
 * coefficients, and the class at the end runs kernels on actual samples. A frequency becomes a
 * point on the unit circle, the stage responses there are multiplied, and the product can be read
 * in decibels. The class keeps its state between calls, so coefficients set by one call and the
 * sample blocks after it work on the same memory.
 */
#pragma once

#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zem_test {

// H(z) = (Σ b_i z^-i) / (1 + Σ a_i z^-(i+1)) of a recursive stage (biquad or one-pole).
inline std::complex<double> recursiveResponse(const zem::CAudioFilterStage& stage, std::complex<double> zInv)
{
	std::complex<double> num = 0.0;
	std::complex<double> power = 1.0;
	for (double b : stage.coeffA)
	{
		num += b * power;
		power *= zInv;
	}
	std::complex<double> den = 1.0;
	// coeffB leaves out the denominator's leading 1, so its first coefficient already belongs to
	// z^-1.
	power = zInv;
	for (double a : stage.coeffB)
	{
		den += a * power;
		power *= zInv;
	}
	return num / den;
}

// 0.5 (A(z) + z^-1 B(z)), each branch a cascade of (a + z^-2) / (1 + a z^-2).
inline std::complex<double> halfBandResponse(const zem::CAudioFilterStage& stage, std::complex<double> zInv)
{
	const std::complex<double> z2 = zInv * zInv;
	// A branch without coefficients stays 1. With both empty the result is 0.5 (1 + z^-1): 1 at 0
	// Hz and 0 at fs / 2.
	std::complex<double> branchA = 1.0;
	std::complex<double> branchB = 1.0;
	for (double a : stage.coeffA)
		branchA *= (a + z2) / (1.0 + a * z2);
	for (double b : stage.coeffB)
		branchB *= (b + z2) / (1.0 + b * z2);
	return 0.5 * (branchA + zInv * branchB);
}

// The chain's response at f (Hz); half-band stages when `halfBand`.
inline std::complex<double> chainResponse(const zem::CAudioFilterChain& chain, double f, double fs, bool halfBand = false)
{
	const double w = 2.0 * std::numbers::pi * f / fs;
	// At f = fs / 4, w is π / 2 and z^-1 is -i. A chain without stages leaves h at 1, or 0 dB.
	const std::complex<double> zInv = std::polar(1.0, -w);
	std::complex<double> h = 1.0;
	for (const zem::CAudioFilterStage* stage : chain.stages)
		h *= halfBand ? halfBandResponse(*stage, zInv) : recursiveResponse(*stage, zInv);
	return h;
}

inline double chainDecibels(const zem::CAudioFilterChain& chain, double f, double fs, bool halfBand = false)
{
	return 20.0 * std::log10(std::abs(chainResponse(chain, f, fs, halfBand)));
}

// One filter stage driven through its kernels directly, state in an aligned block.
class CKernelStage
{
public:
	// Rounds up to whole zeroed blocks: 40 bytes give 55 / 16 = 3 blocks, 48 bytes.
	explicit CKernelStage(std::int32_t stateBytes) : m_state(static_cast<std::size_t>(stateBytes + 15) / 16) {}

	// State is argument 0 here but argument 1 in the sample calls.
	void call(const zem::MIRVOKernelInfo& kernel, std::vector<double> coefficients, double rate)
	{
		zem::MIRVOKernelFrame frame;
		frame.kernel = &kernel;
		frame.count = static_cast<std::int32_t>(coefficients.size());
		frame.rateOrScalar = rate;
		frame.arguments[0] = m_state.data();
		frame.arguments[1] = coefficients.data();
		kernel.function(&frame);
	}
	// `block` must be above 0, or `start` never advances. Ten samples in blocks of 4 run as 4, 4
	// and 2, with the state carried across.
	std::vector<double> process(const zem::MIRVOKernelInfo& kernel, const std::vector<double>& input, std::size_t block)
	{
		std::vector<double> output(input.size());
		for (std::size_t start = 0; start < input.size(); start += block)
		{
			zem::MIRVOKernelFrame frame;
			frame.kernel = &kernel;
			frame.count = static_cast<std::int32_t>(std::min(block, input.size() - start));
			frame.arguments[0] = output.data() + start;
			frame.arguments[1] = m_state.data();
			frame.arguments[2] = const_cast<double*>(input.data() + start);
			kernel.function(&frame);
		}
		return output;
	}
	// One call of `count` samples into `output` (not the input).
	void processInto(const zem::MIRVOKernelInfo& kernel, const double* input, double* output, std::int32_t count)
	{
		zem::MIRVOKernelFrame frame;
		frame.kernel = &kernel;
		frame.count = count;
		frame.arguments[0] = output;
		frame.arguments[1] = m_state.data();
		frame.arguments[2] = const_cast<double*>(input);
		kernel.function(&frame);
	}
	template <typename T>
	T& state()
	{
		return *reinterpret_cast<T*>(m_state.data());
	}
	// A copy of the state, including the bytes added by rounding up.
	std::vector<std::uint8_t> bytes() const
	{
		const auto* begin = reinterpret_cast<const std::uint8_t*>(m_state.data());
		return std::vector<std::uint8_t>(begin, begin + m_state.size() * sizeof(Block));
	}

private:
	struct alignas(16) Block
	{
		std::uint8_t bytes[16];
	};
	std::vector<Block> m_state;
};

} // namespace zem_test
