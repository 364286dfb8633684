#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zem_test {

// y(t) = Σ h[k] x(t - delay - k) in long double, the input before its first sample taken as that
// sample: what a convolver's or an FIR's output should be.
inline double directConvolution(const std::vector<double>& h, const std::vector<double>& x, std::int64_t t, std::int64_t delay)
{
	long double sum = 0.0L;
	for (std::size_t k = 0; k < h.size(); ++k)
	{
		const std::int64_t i = t - delay - static_cast<std::int64_t>(k);
		sum += static_cast<long double>(h[k]) * (i >= 0 ? x[static_cast<std::size_t>(i)] : x[0]);
	}
	return static_cast<double>(sum);
}

// The filter's output for the whole input, given in calls of `call` samples (the last shorter).
template <typename TFilter>
std::vector<double> filterInCalls(TFilter& filter, const std::vector<double>& input, std::size_t call)
{
	std::vector<double> out(input.size());
	for (std::size_t start = 0; start < input.size(); start += call)
	{
		const auto n = static_cast<std::int32_t>(std::min(call, input.size() - start));
		filter.process(input.data() + start, out.data() + start, n);
	}
	return out;
}

} // namespace zem_test
