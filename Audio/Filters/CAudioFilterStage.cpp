/*
 * Flattens a stage's two coefficient lists into one caller-provided array, allocating nothing
 * itself.
 */
#include "Audio/Filters/CAudioFilterStage.h"

#include <algorithm>

namespace zem {

void CAudioFilterStage::copyCoefficients(double* to) const
{
	std::copy(coeffA.begin(), coeffA.end(), to);
	std::copy(coeffB.begin(), coeffB.end(), to + coeffA.count());
}

} // namespace zem
