#pragma once

#include "Core/CObject.h"
#include "UI/CDynList.h"

namespace zem {

// A dynamic list that lives in the object tree (presets, a value list, the history of changes):
// readers find it by path and follow its "dynamic-list-updated". Main thread only.
class CDynListObject : public CObject, public CDynList
{
public:
	CDynListObject();
	~CDynListObject() override;

	// The list's contents changed: every item state is dropped (readers fetch anew) and
	// "dynamic-list-updated" is raised.
	[[nodiscard]] CErrorChain* notifyUpdated();
};

} // namespace zem
