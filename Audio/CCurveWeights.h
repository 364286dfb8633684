#pragma once

#include <cstdint>

namespace zem {

// Interpolation weights for S evenly spaced positions t = h / S (h = 1 … S) inside a segment:
// entry h - 1 weighs the points before, at, after and two after the segment's start, linear
// (0, 1 - t, t, 0) or Catmull-Rom. Any thread; one table per user.
class CCurveWeights
{
public:
	CCurveWeights() = default;
	~CCurveWeights();
	CCurveWeights(const CCurveWeights&) = delete;
	CCurveWeights& operator=(const CCurveWeights&) = delete;

	// Replaces the table (pooled); steps < 1 leaves it empty.
	void init(std::int32_t steps, bool isLinear, double density);

	std::int32_t stepCount = 0;
	// Sub-steps per column of curve length (see resampleCurve).
	double density = 0.0;
	// stepCount entries of four weights.
	double* weights = nullptr;
};

// Samples the curve through n control points (x in 0 … 1, in order along the curve) into W
// columns: out[c] is the curve's y at x = c / (W - 1); columns the curve never reaches take
// `fill`. With step ≥ 2 the columns are box-filtered down to out[0] … out[(W - 1) / step].
// Writes nothing for W < 1 or step < 1. `out` holds W doubles.
void resampleCurve(const CCurveWeights& weights, const double* xs, const double* ys, std::int32_t n, double* out,
	std::int32_t W, double fill, std::int32_t step);

} // namespace zem
