#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace zem {

// "ui:dynlist-value-list": a value list ("value-list") shown wherever a dynamic list is expected
// (popup lists, buttons with item lists, control arrays). Its one list holds the value list's
// entries: each item's text is the entry before the separator, its value the number after it
// (the entry's index when there is none). Every change of the value list drops the item states
// and raises "dynamic-list-updated". Main thread only.
class CDynListValueList : public CDynListObject
{
public:
	CDynListValueList();
	~CDynListValueList() override;

	// Binds the value list and follows its "values-changed".
	[[nodiscard]] CErrorChain* init() override;

	// "values-changed" of the value list.
	[[nodiscard]] virtual CErrorChain* onValuesChanged(); ZEM_HANDLER_LINE(onValuesChanged)

	// Every list id, the root included, gives the same items.
	void getItems(std::int32_t listId, CStringList& items) override;

	// Lets an owner accept, through its attribute pathAttr, either a dynamic list or a value list:
	// a value list gets a "dynlist-value-list" child of the owner (made from the template the
	// owner's "dynlist-value-list-tag" names) that wraps it. The owner then follows the list's
	// "dynamic-list-updated" with its handler updateEvent (also the target's change event). An
	// unresolved path fails only when required.
	[[nodiscard]] static CErrorChain* bindDynList(CObject* owner, CTarget<CDynListObject*>& target, const CString& pathAttr,
		const CString& updateEvent, bool required);

	CTarget<CValueList*> valueList;
};

} // namespace zem
