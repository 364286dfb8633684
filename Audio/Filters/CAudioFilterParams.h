#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

// The values a filter generator designs from: each name's position in `values` (the caller's
// registration order), the values themselves and, for point-list parameters, their points.
// Built by the caller and only read by generators.
struct CAudioFilterParams
{
	const CTreeMap<CString, std::int32_t>* names = nullptr;
	const double* values = nullptr;
	std::int32_t valueCount = 0;
	const double* points = nullptr;
};

} // namespace zem
