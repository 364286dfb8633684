#pragma once

#include "Core/CObject.h"
#include "Core/CStringList.h"

namespace zem {

// An ordered list of text items shown by list views. Main thread.
class CValueList : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrMaxCapacity(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateValues() { return nullptr; }

	// Replaces the items and raises "values-changed".
	[[nodiscard]] CErrorChain* setValues(const CStringList& items)
	{
		values = items;
		return raiseEvent(CString("values-changed"), false);
	}
	const CStringList& getValues() const { return values; }

private:
	CStringList values;
};

} // namespace zem
