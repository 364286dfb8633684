#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zem {

class CAudioParam;

// The registry of a plug-in instance's parameters below one name prefix ("hierarchy"). The
// collector offers it new parameters and asks it to apply its default preset once claiming
// starts.
class CAudioParamRegistry : public CObject
{
public:
	// The "hierarchy" text followed by '.': the names this registry may claim start with it.
	virtual CString getHierarchyPrefix() const { return getAttrString("hierarchy") + "."; }
	// Enumerated registries are offered parameters first; one that claims keeps them from the rest.
	virtual bool isEnumerated() const { return getAttrBool("is-enumerated"); }
	// Collector mutex held. True when the registry takes the parameter.
	virtual bool claimParam(CAudioParam* /*param*/) { return false; }
	// Main thread, once claiming is enabled.
	virtual void applyDefaultPreset() {}
};

} // namespace zem
