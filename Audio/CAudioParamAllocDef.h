#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// "audio:param-alloc": binds the parameter of a name (relative to the process) to one of the
// module's parameter inputs. Read once with the shared tree, then read-only.
class CAudioParamAllocDef : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	// The attribute's own text: lives as long as this object.
	const CString* paramName = &emptyString;
	std::int32_t index = 0;
	bool useAllGroups = false;
	bool useAllElements = false;
	bool isSmoothUpdate = false;
};

} // namespace zem
