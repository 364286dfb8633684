#pragma once

#include "Core/CObject.h"
#include "Core/CTargetBase.h"
#include "UI/CDynList.h"

namespace zem {

// A reference by path to an object that offers a dynamic list: a list object of the tree or a
// control that is its own list (a preset selector whose popup shows its presets). See CTarget.
class CDynListTarget : public CTargetBase
{
public:
	CDynList* get() { return dynamic_cast<CDynList*>(getObject(&accepts)); }

private:
	static bool accepts(CObject* object) { return dynamic_cast<CDynList*>(object) != nullptr; }
};

} // namespace zem
