/*
 * Builds the table that gives each destination sample its kernel weights and first source tap,
 * sizes the padding for taps beyond the source's ends, and returns early when its inputs have not
 * changed.
 */
#include "Other/CResampleAxis.h"

#include "Other/CLanczosKernel.h"

#include <cmath>

namespace zem {

void CResampleAxis::build(std::int32_t sourceLength, std::int32_t destinationLength, CLanczosKernel& kernel, double start)
{
	// The kernel is compared by address, so one changed in place needs markForRebuild() first.
	if (sourceLength == m_sourceLength && destinationLength == m_destinationLength && start == m_start
		&& &kernel == m_kernel && m_sourceLength != 0)
		return;
	const std::int32_t n = kernel.halfTaps;
	const double r = kernel.ratio();
	const double last = (destinationLength - 1) * r + start;
	const auto firstFloor = static_cast<std::int64_t>(std::floor(start));
	const auto lastFloor = static_cast<std::int64_t>(std::floor(last));
	// Taps run from floor(t) + 1 - n to floor(t) + n. With n = 3 and start 0 the first is -2, so
	// padBefore is 2 and its padded index 0.
	const std::int64_t before = n - 1 - firstFloor;
	const std::int64_t after = n - sourceLength + lastFloor + 1;
	padBefore = static_cast<std::int32_t>(before > 0 ? before : 0);
	padAfter = static_cast<std::int32_t>(after > 0 ? after : 0);
	if (entries.size() < destinationLength)
		entries.reset(destinationLength);
	for (std::int32_t i = 0; i < destinationLength; ++i)
	{
		const double t = i == destinationLength - 1 ? last : start + i * r;
		const double whole = std::floor(t);
		entries[i].weights = kernel.getWeights(t - whole);
		entries[i].first = static_cast<std::int64_t>(whole) + padBefore + 1 - n;
	}
	m_sourceLength = sourceLength;
	m_destinationLength = destinationLength;
	m_start = start;
	m_kernel = &kernel;
}

} // namespace zem
