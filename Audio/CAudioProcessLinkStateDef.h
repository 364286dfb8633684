#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// A parameter whose value, rounded to a whole number, selects the links of that state id.
class CAudioProcessLinkStateDef : public CObject
{
public:
	static constexpr std::int32_t kNoState = -99999;

	[[nodiscard]] CErrorChain* init() override;

	// The state a processing copy selects for a group: its value rounded half away from zero,
	// kNoState while it has no values.
	static std::int32_t stateOf(const CAudioParamStorage& values, std::int32_t group);
	// The first component of element e of group g by the storage's reading rule; fallback
	// while the storage has no values.
	static double readValue(const CAudioParamStorage& values, std::int32_t group, std::int32_t element, double fallback);

	// The full name of the parameter.
	CString param;
};

} // namespace zem
