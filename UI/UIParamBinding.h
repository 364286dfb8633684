#pragma once

#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace zem {

// The child "ui-param" of a readout, made from the template or tag "ui-param-tag" with the
// owner's "bridge", "group-selector" and "shared-attribute" (empty ones too) and, when
// "shared-attribute-name" is set, a reference that keeps the parameter equal to that value of
// the shared attribute. The child registers itself with the owner. The caller adds its place
// to a returned error.
[[nodiscard]] inline CErrorChain* createUIParamBinding(CObject& owner, CObject*& created)
{
	CAttrMap attrs;
	for (const char* name : {"bridge", "group-selector", "shared-attribute"})
		attrs.findOrInsertCStr(name)->value.setFromString(owner.getAttrString(name));
	if (const CString& name = owner.getAttrString("shared-attribute-name"); !name.isEmpty())
		attrs.findOrInsertCStr("shared-attribute-value")
			->value.setFromString(CString("{*/") + owner.getAttrString("shared-attribute") + CString(" ") + name + CString("}"));
	return owner.createChild(created, owner.getAttrString("ui-param-tag"), CString("ui-param"), false, &attrs);
}

} // namespace zem
