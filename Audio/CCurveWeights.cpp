/*
 * Turns a curve through control points into one y value per column. CCurveWeights::init()
 * precomputes the blend weights, and resampleCurve() uses them to walk each segment in sub-steps,
 * joining successive points by straight lines drawn into the columns. The first line to reach a
 * column decides its value. Columns left empty are then filled, and the row is optionally averaged
 * down in place.
 */
#include "Audio/CCurveWeights.h"

#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

// Marks a column as not yet written. Curve values must stay at or below 1e29, or they would count
// as empty.
constexpr double kEmpty = 1e30;
constexpr double kEmptyAbove = 1e29;

// The clamp keeps huge values within the range of the integer cast.
std::int64_t nearest(double value)
{
	return static_cast<std::int64_t>(std::round(std::clamp(value, -1e15, 1e15)));
}

// Writes y into an empty column inside the row.
void setColumn(double* out, std::int32_t W, std::int64_t column, double y)
{
	if (column >= 0 && column < W && out[column] > kEmptyAbove)
		out[column] = y;
}

// The straight line from (x0, y0) to (x1, y1), x in columns, into the empty columns from the
// smaller column up to (not including) the larger one.
void rasterise(double* out, std::int32_t W, double x0, double y0, double x1, double y1)
{
	// A line from x = 2.2 to 5.4 fills columns 2, 3 and 4; column 5 is left to the line that
	// follows. The y value is taken at the whole column, not at the line's end.
	const std::int64_t c0 = nearest(x0);
	const std::int64_t c1 = nearest(x1);
	if (c0 == c1)
	{
		setColumn(out, W, c0, y1);
		return;
	}
	const std::int64_t from = std::max<std::int64_t>(std::min(c0, c1), 0);
	const std::int64_t to = std::min<std::int64_t>(std::max(c0, c1), W);
	const double slope = (y1 - y0) / (x1 - x0);
	for (std::int64_t c = from; c < to; ++c)
		setColumn(out, W, c, y0 + (double(c) - x0) * slope);
}

// Each result averages `step` columns around column k * step. For W = 7 and step = 3, out[1]
// averages columns 2 to 4, while the ends repeat their edge column to make up the count: out[0] is
// (2 * out[0] + out[1]) / 3. The first edge sum must precede the loop, which overwrites columns it
// reads.
void boxFilter(double* out, std::int32_t W, std::int32_t step)
{
	const std::int32_t A = (W - 1) / step;
	const std::int32_t H = (step + 1) / 2;
	double first = (step - H) * out[0];
	for (std::int32_t i = 0; i < H && i < W; ++i)
		first += out[i];
	double last = (step - H) * out[W - 1];
	for (std::int32_t i = std::max(W - H, 0); i < W; ++i)
		last += out[i];
	for (std::int32_t k = 1; k < A; ++k)
	{
		double sum = 0.0;
		for (std::int32_t i = H + (k - 1) * step; i < H + k * step; ++i)
			sum += out[i];
		out[k] = sum / step;
	}
	out[0] = first / step;
	if (A > 0)
		out[A] = last / step;
}

} // namespace

CCurveWeights::~CCurveWeights()
{
	if (weights != nullptr)
		CZemMemAllocator::free(weights);
}

void CCurveWeights::init(std::int32_t steps, bool isLinear, double tableDensity)
{
	if (weights != nullptr)
		CZemMemAllocator::free(weights);
	weights = nullptr;
	stepCount = std::max(steps, 0);
	density = tableDensity;
	if (stepCount == 0)
		return;
	weights = static_cast<double*>(CZemMemAllocator::allocate(static_cast<std::size_t>(stepCount) * 4 * sizeof(double)));
	for (std::int32_t h = 1; h <= stepCount; ++h)
	{
		// t = 0 has no entry because it is the end of the previous segment. With two steps, the
		// Catmull-Rom entries are (-0.0625, 0.5625, 0.5625, -0.0625) for t = 0.5 and (0, 0, 1, 0)
		// for t = 1, so each segment ends on its control point.
		const double t = double(h) / stepCount;
		double* w = weights + 4 * (h - 1);
		if (isLinear)
		{
			w[0] = 0.0;
			w[1] = 1.0 - t;
			w[2] = t;
			w[3] = 0.0;
			continue;
		}
		const double t2 = t * t;
		const double t3 = t2 * t;
		w[0] = -0.5 * t3 + t2 - 0.5 * t;
		w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
		w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
		w[3] = 0.5 * t3 - 0.5 * t2;
	}
}

void resampleCurve(const CCurveWeights& table, const double* xs, const double* ys, std::int32_t n, double* out,
	std::int32_t W, double fill, std::int32_t step)
{
	if (W < 1 || step < 1)
		return;
	const std::int32_t A = (W - 1) / step;
	// Too few points for a segment: the reduced columns are written directly, without the box
	// filter.
	if (n <= 1)
	{
		std::fill(out, out + A + 1, n == 1 ? ys[0] : 0.0);
		return;
	}
	std::fill(out, out + W, kEmpty);
	const double scale = W - 1;
	const std::int32_t S = table.stepCount;
	double prevX = xs[0] * scale;
	double prevY = ys[0];
	for (std::int32_t i = 0; i + 1 < n && S > 0; ++i)
	{
		// The first and last segments lack an outer neighbour and use their own end point instead.
		const std::int32_t p = std::max(i - 1, 0);
		const std::int32_t q = std::min(i + 2, n - 1);
		const double length = std::hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);
		// Longer segments get more sub-steps. A density of 2, W = 100 and a length of 0.1 give m =
		// 20; with S = 64 the first position is 3.2, which rounds to 3 and selects entry 2.
		const std::int64_t m = nearest(table.density * W * length);
		const std::int64_t subSteps = m <= 1 ? 1 : std::min<std::int64_t>(m, S);
		for (std::int64_t k = 1; k <= subSteps; ++k)
		{
			// m ≤ 1: position S; 2 ≤ m < S: S k / m; m ≥ S: 1 … S.
			const double position = m <= 1 ? S : m < S ? double(S) * double(k) / double(m) : double(k);
			const std::int64_t entry = std::clamp<std::int64_t>(nearest(position), 1, S) - 1;
			const double* w = table.weights + 4 * entry;
			const double x = w[0] * xs[p] + w[1] * xs[i] + w[2] * xs[i + 1] + w[3] * xs[q];
			const double y = w[0] * ys[p] + w[1] * ys[i] + w[2] * ys[i + 1] + w[3] * ys[q];
			rasterise(out, W, prevX, prevY, x * scale, y);
			prevX = x * scale;
			prevY = y;
		}
	}
	// Lines leave out their larger column, so the last control point has to be set by itself.
	setColumn(out, W, nearest(xs[n - 1] * scale), ys[n - 1]);
	// Must come before the box filter, or the empty mark would enter its sums.
	for (std::int32_t c = 0; c < W; ++c)
		if (out[c] > kEmptyAbove)
			out[c] = fill;
	if (step >= 2)
		boxFilter(out, W, step);
}

} // namespace zem
