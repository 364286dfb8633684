/*
 * Folds channel buffers into one with at most three waiting between calls. Slot 0 holds finished
 * terms (squares for the sum of squares), the other slots raw input, and every fold keeps to that.
 * reset comes first, as it takes the frame count, and it forgets pending buffers without releasing
 * them, so a run has to end in finish.
 */
#include "Audio/Processes/CLevelerAccumulator.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CBlockArithmetic.h"

#include <algorithm>
#include <cstddef>

namespace zem {

namespace {

struct CMinimum
{
	static double term(double x) { return x; }
	static double join(double a, double b) { return std::min(a, b); }
};
struct CMaximum
{
	static double term(double x) { return x; }
	static double join(double a, double b) { return std::max(a, b); }
};
// Only newcomers go through term; squaring the running value would square it twice. Inputs 3 and 4
// arrive as 9 and 4 and give 9 + 16 = 25.
struct CSquares
{
	static double term(double x) { return x * x; }
	static double join(double a, double b) { return a + b; }
};
struct CSum
{
	static double term(double x) { return x; }
	static double join(double a, double b) { return a + b; }
};

// One pass over the samples; the first buffer enters as it is, the others through term.
template <typename Rule, bool Scaled>
void reduceWith(const double* const* b, std::int32_t count, double* out, std::int32_t frames, double factor)
{
	const double* b0 = b[0];
	// The count is 1 to 4: zero would fall into the default case and read four buffers.
	switch (count)
	{
	case 1:
		for (std::int32_t i = 0; i < frames; ++i)
			out[i] = Scaled ? b0[i] * factor : b0[i];
		break;
	case 2:
	{
		const double* b1 = b[1];
		for (std::int32_t i = 0; i < frames; ++i)
		{
			const double v = Rule::join(b0[i], Rule::term(b1[i]));
			out[i] = Scaled ? v * factor : v;
		}
		break;
	}
	case 3:
	{
		const double* b1 = b[1];
		const double* b2 = b[2];
		for (std::int32_t i = 0; i < frames; ++i)
		{
			const double v = Rule::join(Rule::join(b0[i], Rule::term(b1[i])), Rule::term(b2[i]));
			out[i] = Scaled ? v * factor : v;
		}
		break;
	}
	default:
	{
		const double* b1 = b[1];
		const double* b2 = b[2];
		const double* b3 = b[3];
		for (std::int32_t i = 0; i < frames; ++i)
		{
			const double v =
				Rule::join(Rule::join(Rule::join(b0[i], Rule::term(b1[i])), Rule::term(b2[i])), Rule::term(b3[i]));
			out[i] = Scaled ? v * factor : v;
		}
		break;
	}
	}
}

} // namespace

void CLevelerAccumulator::reset(std::int32_t blockFrames)
{
	frames = blockFrames;
	isSquaringInputs = kind == Kind::SumOfSquares;
	pendingCount = 0;
	ownsFirst = false;
}

double* CLevelerAccumulator::acquire() const
{
	return static_cast<double*>(cache->acquire(static_cast<std::size_t>(std::max(frames, 1)) * sizeof(double)));
}

void CLevelerAccumulator::reduce(const double* const* buffers, std::int32_t count, double* out, double factor) const
{
	switch (kind)
	{
	case Kind::Minimum:
		if (count == 2)
			CBlockArithmetic::minimum(buffers[0], buffers[1], out, frames);
		else
			reduceWith<CMinimum, false>(buffers, count, out, frames, factor);
		break;
	case Kind::Maximum:
		// Two channels, the usual case, in vector lanes.
		if (count == 2)
			CBlockArithmetic::maximum(buffers[0], buffers[1], out, frames);
		else
			reduceWith<CMaximum, false>(buffers, count, out, frames, factor);
		break;
	case Kind::SumOfSquares:
		reduceWith<CSquares, true>(buffers, count, out, frames, factor);
		break;
	case Kind::Sum:
		reduceWith<CSum, true>(buffers, count, out, frames, factor);
		break;
	}
}

void CLevelerAccumulator::dropFirst()
{
	if (ownsFirst && pendingCount > 0)
		CAudioBufferCache::release(const_cast<double*>(pending[0]));
	ownsFirst = false;
}

void CLevelerAccumulator::add(const double* buffer)
{
	// reduce takes its first buffer as it is, so the first input is squared into a copy here.
	if (pendingCount == 0 && isSquaringInputs)
	{
		double* squares = acquire();
		for (std::int32_t i = 0; i < frames; ++i)
			squares[i] = buffer[i] * buffer[i];
		pending[0] = squares;
		pendingCount = 1;
		ownsFirst = true;
		return;
	}
	if (pendingCount < 3)
	{
		pending[pendingCount++] = buffer;
		return;
	}
	const double* four[4] = {pending[0], pending[1], pending[2], buffer};
	double* folded = acquire();
	// Factor 1 keeps the scaling for finish. Five buffers at 0.2 give (sum of four + fifth) * 0.2,
	// with the factor applied once.
	reduce(four, 4, folded, 1.0);
	// Only after the fold, which still reads the old first buffer.
	dropFirst();
	pending[0] = folded;
	pendingCount = 1;
	ownsFirst = true;
}

double* CLevelerAccumulator::finish(double factor)
{
	if (pendingCount == 0)
		return nullptr;
	const bool isSum = kind == Kind::Sum || kind == Kind::SumOfSquares;
	// A lone minimum or maximum is its own result and is passed on without a copy. A lone sum goes
	// on to reduce, since the factor still has to be applied.
	if (pendingCount == 1 && !isSum)
	{
		auto* result = const_cast<double*>(pending[0]);
		// A borrowed input gains a reference for the caller, so it must be a cache buffer with a
		// header; an owned one hands over the reference it has.
		if (!ownsFirst)
			++CAudioBufferCache::header(result)->referenceCount;
		ownsFirst = false;
		pendingCount = 0;
		return result;
	}
	double* result = acquire();
	reduce(pending, pendingCount, result, factor);
	dropFirst();
	pendingCount = 0;
	return result;
}

} // namespace zem
