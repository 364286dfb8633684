#pragma once

#include <cmath>
#include <cstdint>

namespace zem {

// Downhill simplex (Nelder and Mead) over N variables, in the classic form with a running sum of
// the points. TOwner supplies `double cost(const double (&point)[N])`. The search stops when the
// highest and lowest values agree within the tolerance, or after kMaxIterations: a cost that is
// NaN or infinite never meets the stop test, so the limit keeps the search finite. Whichever
// thread calls minimize; it allocates nothing.
template <typename TOwner, std::int32_t N>
class CCostOptimizer
{
public:
	static constexpr std::int32_t kPointCount = N + 1;
	static constexpr std::int32_t kMaxIterations = 5000;

	struct CSimplex
	{
		double points[kPointCount][N] = {};
		double values[kPointCount] = {};
	};

	// Runs the search on `simplex` (points and their values filled in). On return point 0 is the
	// best point and values[0] its cost. False when the iteration limit stopped the search.
	bool minimize(CSimplex& simplex, double tolerance)
	{
		double sum[N];
		pointSum(simplex, sum);
		bool converged = false;
		for (std::int32_t iteration = 0;; ++iteration)
		{
			std::int32_t lowest = 0;
			std::int32_t highest = simplex.values[0] > simplex.values[1] ? 0 : 1;
			std::int32_t nextHighest = 1 - highest;
			for (std::int32_t i = 0; i < kPointCount; ++i)
			{
				const double v = simplex.values[i];
				if (v <= simplex.values[lowest])
					lowest = i;
				if (v > simplex.values[highest])
				{
					nextHighest = highest;
					highest = i;
				}
				else if (v > simplex.values[nextHighest] && i != highest)
					nextHighest = i;
			}
			const double hi = simplex.values[highest];
			const double lo = simplex.values[lowest];
			if (2.0 * std::fabs(hi - lo) / (std::fabs(hi) + std::fabs(lo) + 1e-15) < tolerance)
			{
				converged = true;
				swapInto0(simplex, lowest);
				break;
			}
			if (iteration >= kMaxIterations)
			{
				swapInto0(simplex, lowest);
				break;
			}
			const double trial = tryPoint(simplex, sum, highest, -1.0);
			if (trial <= simplex.values[lowest])
				tryPoint(simplex, sum, highest, 2.0);
			else if (trial >= simplex.values[nextHighest])
			{
				const double saved = simplex.values[highest];
				if (tryPoint(simplex, sum, highest, 0.5) >= saved)
				{
					shrinkTowards(simplex, lowest);
					pointSum(simplex, sum);
				}
			}
		}
		return converged;
	}

private:
	static void pointSum(const CSimplex& simplex, double (&sum)[N])
	{
		for (std::int32_t j = 0; j < N; ++j)
		{
			double s = 0.0;
			for (std::int32_t i = 0; i < kPointCount; ++i)
				s += simplex.points[i][j];
			sum[j] = s;
		}
	}

	// The highest point moved through the face of the others by `factor`; kept when better.
	double tryPoint(CSimplex& simplex, double (&sum)[N], std::int32_t highest, double factor)
	{
		const double f1 = (1.0 - factor) / N;
		const double f2 = f1 - factor;
		double trial[N];
		for (std::int32_t j = 0; j < N; ++j)
			trial[j] = sum[j] * f1 - simplex.points[highest][j] * f2;
		const double value = static_cast<TOwner*>(this)->cost(trial);
		if (value < simplex.values[highest])
		{
			simplex.values[highest] = value;
			for (std::int32_t j = 0; j < N; ++j)
			{
				sum[j] += trial[j] - simplex.points[highest][j];
				simplex.points[highest][j] = trial[j];
			}
		}
		return value;
	}

	void shrinkTowards(CSimplex& simplex, std::int32_t lowest)
	{
		for (std::int32_t i = 0; i < kPointCount; ++i)
		{
			if (i == lowest)
				continue;
			for (std::int32_t j = 0; j < N; ++j)
				simplex.points[i][j] = 0.5 * (simplex.points[i][j] + simplex.points[lowest][j]);
			simplex.values[i] = static_cast<TOwner*>(this)->cost(simplex.points[i]);
		}
	}

	static void swapInto0(CSimplex& simplex, std::int32_t lowest)
	{
		if (lowest == 0)
			return;
		for (std::int32_t j = 0; j < N; ++j)
		{
			const double t = simplex.points[0][j];
			simplex.points[0][j] = simplex.points[lowest][j];
			simplex.points[lowest][j] = t;
		}
		const double t = simplex.values[0];
		simplex.values[0] = simplex.values[lowest];
		simplex.values[lowest] = t;
	}
};

} // namespace zem
