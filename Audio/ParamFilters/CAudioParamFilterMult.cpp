/*
 * Combines two sources element by element, as a product or a quotient chosen once in init.
 */
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/ParamFilters/CAudioParamFilterMult");

CErrorChain* CAudioParamFilterMult::init(
	CObject* definition, CAudioParamCollector* collector, const CStringList& srcNames, const CStringList& dstNames)
{
	if (CErrorChain* error = CAudioParamFilter::init(definition, collector, srcNames, dstNames))
		return ZEM_PASS_UP(error);
	// Without a definition the filter multiplies.
	m_isDivision = definition != nullptr && definition->getAttrBool("is-division");
	return nullptr;
}

int CAudioParamFilterMult::computeElement(std::int32_t group, std::int32_t element, double* out) const
{
	// An unset source counts as 1.0, so a product passes the other through. With a = 1 and b = 4
	// the result is 4, or 0.25 as a division.
	const double a = source(0, group, element, 1.0);
	const double b = source(1, group, element, 1.0);
	if (m_isDivision && b == 0.0)
		return 0;
	out[0] = m_isDivision ? a / b : a * b;
	return 1;
}

} // namespace zem
