#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace zem {

// The product (or with "is-division" the quotient) of two sources: output gain × make-up gain.
class CAudioParamFilterMult : public CAudioParamFilter
{
public:
	[[nodiscard]] CErrorChain* init(CObject* definition, CAudioParamCollector* collector, const CStringList& srcNames,
		const CStringList& dstNames) override;
	int getSrcParamCount() const override { return 2; }
	int getDstParamCount() const override { return 1; }
	// A divisor of 0 writes nothing: the destination keeps its value (never an infinite gain).
	int computeElement(std::int32_t group, std::int32_t element, double* out) const override;

private:
	bool m_isDivision = false;
};

} // namespace zem
