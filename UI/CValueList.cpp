/*
 * Builds two parallel lists of texts, the full items and the shown values, and announces changes
 * to consumers. The first build runs in initChilds, later ones on a changed capacity or an update
 * event; they go through rebuildValues, which calls the overridable collectValues, limits and cuts
 * the result and swaps it in. setValues bypasses these steps and stores the given texts directly.
 */
#include "UI/CValueList.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CValueList");

CValueList::CValueList() = default;

CValueList::~CValueList() = default;

CErrorChain* CValueList::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isAddEmptyValue = getAttrBool("add-empty-value");
	isAddManualItems = getAttrBool("is-add-manual-items");
	separator = getAttrString("separator-char");
	return nullptr;
}

CErrorChain* CValueList::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = rebuildValues())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("value-list-ready"), false), getFullName());
}

CErrorChain* CValueList::attrMaxCapacity(CAttrValue& value)
{
	const std::int32_t capacity = value.getInt();
	if (capacity == maxCapacity)
		return nullptr;
	maxCapacity = capacity;
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

CErrorChain* CValueList::onUpdateValues()
{
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

CErrorChain* CValueList::collectValues(CStringList& list)
{
	// The flag decides the place: when it is set, rebuildValues has already put the manual items
	// among the leading entries, and adding them here would list them twice.
	if (!isAddManualItems)
		collectContentItems(*this, list);
	return nullptr;
}

bool CValueList::equalsLists(const CStringList& shown, const CStringList& full) const
{
	if (shown.count() != values.count() || full.count() != items.count())
		return false;
	for (int i = 0; i < shown.count(); ++i)
		if (!shown[i]->equals(*values[i]) || !full[i]->equals(*items[i]))
			return false;
	return true;
}

CErrorChain* CValueList::rebuildValues()
{
	CStringList list;
	if (isAddEmptyValue)
		list.add("---");
	if (isAddManualItems)
		collectContentItems(*this, list);
	// Leading entries are not charged to the capacity: with "---" in front and a capacity of 4, up
	// to 5 entries stay.
	leadingCount = list.count();
	if (CErrorChain* error = collectValues(list))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A collector may empty the list, its leading entries included.
	if (maxCapacity > 0 && list.count() > maxCapacity + leadingCount)
		list.resize(maxCapacity + leadingCount);
	// Copied before the loop, which cuts the entries in place. With the separator ";" the item
	// "a;b;c" is shown as "a;b".
	CStringList full(list);
	if (!separator.isEmpty())
		for (CString* entry : list)
		{
			const int at = entry->findLast(separator);
			if (at >= 0)
				*entry = entry->substring(0, at);
		}
	if (equalsLists(list, full))
		return nullptr;
	values = std::move(list);
	items = std::move(full);
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("values-changed"), false), getFullName());
}

CErrorChain* CValueList::setValues(const CStringList& texts)
{
	// Neither the separator cut nor the capacity applies here, and the next rebuild that collects
	// other texts replaces these.
	values = texts;
	items = values;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("values-changed"), false), getFullName());
}

void CValueList::collectContentItems(const CObject& object, CStringList& list)
{
	CString pending;
	collectInto(object, list, pending);
	if (!pending.isEmpty())
		list.add(pending);
}

void CValueList::collectInto(const CObject& object, CStringList& list, CString& pending)
{
	for (int i = 0; i < object.getChildCount(); ++i)
	{
		const CObject* child = object.getChild(i);
		const CString& tag = child->getTag();
		if (tag.equals("content"))
			pending.append(child->getAttrString("value"));
		else if (tag.equals("ui:textview-br"))
			pending.append("[BR]");
		else if (tag.equals("ui:textview-p"))
		{
			pending.append(child->getAttrString("content"));
			if (!pending.isEmpty())
			{
				list.add(pending);
				pending = CString();
			}
			// The nested call has a pending text of its own, so texts inside the paragraph become
			// entries after it: content "A", then a paragraph "B" holding content "C", gives "AB"
			// and "C".
			collectContentItems(*child, list);
		}
	}
}

} // namespace zem
