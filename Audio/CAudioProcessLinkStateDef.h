#pragma once

#include "Core/CObject.h"

namespace zem {

// A parameter whose value, rounded to a whole number, selects the links of that state id.
class CAudioProcessLinkStateDef : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	// The full name of the parameter.
	CString param;
};

} // namespace zem
