#pragma once

#include <cstdint>

namespace zem {

class CAudioBufferCache;

// Element-wise reduction of channel buffers (minimum, maximum, sum of squares or sum) in passes
// of at most four buffers: up to three wait, the fourth folds all four into a buffer of the
// cache that then waits alone. Sums run left to right in the order the buffers were added.
// Audio thread.
class CLevelerAccumulator
{
public:
	enum class Kind : std::uint8_t
	{
		Minimum,
		Maximum,
		SumOfSquares,
		Sum,
	};

	// Before each use: no buffer pending. The sum of squares squares its inputs.
	void reset(std::int32_t frames);
	// The buffer must stay alive until finish; the accumulator takes no reference of it.
	void add(const double* buffer);
	// The reduction of everything added (sums times `factor`) in a buffer carrying one
	// reference for the caller. Null when nothing was added.
	double* finish(double factor);

	CAudioBufferCache* cache = nullptr;
	Kind kind = Kind::Sum;
	std::int32_t frames = 0;
	bool isSquaringInputs = false;
	const double* pending[3] = {};
	std::int32_t pendingCount = 0;
	// The first pending buffer is an intermediate result of the accumulator's own.
	bool ownsFirst = false;

private:
	double* acquire() const;
	// out = reduction of buffers[0..count-1], the first taken as it is (already squared for the
	// sum of squares), scaled by factor for the sums.
	void reduce(const double* const* buffers, std::int32_t count, double* out, double factor) const;
	void dropFirst();
};

} // namespace zem
