/*
 * Adapts a value list to the dynamic-list interface and lets an owner bind to either kind.
 * bindDynList() looks at what the owner's path leads to: a value list gets a wrapper child and the
 * target is bound to that, while for anything else the target resolves the attribute itself. From
 * then on a change in the value list reaches onValuesChanged(), which passes it on as an update,
 * and getItems() translates the entries when they are fetched.
 */
#include "UI/CDynListValueList.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynListValueList");

CDynListValueList::CDynListValueList() = default;

CDynListValueList::~CDynListValueList() = default;

CErrorChain* CDynListValueList::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString valuesChanged("values-changed");
	valueList.bind(this, CString(), valuesChanged, this, CString("value-list"));
	valueList.setRequired(true);
	valueList.listenEvent(valuesChanged, valuesChanged);
	return nullptr;
}

CErrorChain* CDynListValueList::onValuesChanged()
{
	return ZEM_PASS_UP_OBJ(notifyUpdated(), getFullName());
}

void CDynListValueList::getItems(std::int32_t listId, CStringList& items)
{
	CValueList* list = valueList.get();
	if (list == nullptr)
		return;
	const CString& separator = list->getSeparator();
	const CStringList& entries = list->getItems();
	for (std::int32_t i = 0; i < entries.count(); ++i)
	{
		// With ";" as separator, "Warm;12" gives the text "Warm" and the value 12, and "a;b;3"
		// gives "a;b" and 3, because the last separator counts. "Warm;x" still loses its tail but
		// keeps its index as value.
		CString text = *entries[i];
		std::int32_t value = i;
		const int at = separator.isEmpty() ? -1 : text.findLast(separator);
		if (at >= 0)
		{
			// The number starts after the whole separator, however long it is.
			bool isNumber = false;
			const std::int32_t number = text.substring(at + separator.length()).toInt(0, &isNumber);
			if (isNumber)
				value = number;
			text = text.substring(0, at);
		}
		itemState(listId, i).value = value;
		items.add(text);
	}
}

CErrorChain* CDynListValueList::bindDynList(
	CObject* owner, CTarget<CDynListObject*>& target, const CString& pathAttr, const CString& updateEvent, bool required)
{
	const CString path = owner->getAttrString(pathAttr.toNarrow().c_str());
	CObject* found = path.isEmpty() ? nullptr : owner->findObject(path);
	if (auto* list = dynamic_cast<CValueList*>(found))
	{
		CAttrMap attrs;
		// The wrapper is a child of the owner, so it gets the list's full name, not the path as
		// the owner wrote it.
		attrs.findOrInsertCStr("value-list")->value.setFromString(list->getFullName());
		CDynListValueList* wrapper = nullptr;
		if (CErrorChain* error = owner->createChild(wrapper, owner->getAttrString("dynlist-value-list-tag"),
				CString("dynlist-value-list"), true, &attrs))
			return ZEM_PASS_UP_OBJ(error, owner->getFullName());
		target.bind(owner, wrapper->getFullName(), updateEvent, nullptr, CString());
	}
	else
		target.bind(owner, CString(), updateEvent, owner, pathAttr);
	target.setRequired(required);
	if (target.get() == nullptr && required)
		return ZEM_ERROR_OBJ(nullptr, owner->getFullName(),
			"@zemstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' (in '%3').",
			pathAttr, path, owner->getFullName());
	if (!updateEvent.isEmpty())
		target.listenEvent(CString("dynamic-list-updated"), updateEvent);
	return nullptr;
}

} // namespace zem
