#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

// "ui:value-list-manual": an ordered list of texts held for other objects (selector titles,
// popup entries, channel labels, tab groups). The texts come from the list's own content in the
// description ("content" texts, "ui:textview-p" paragraphs, "ui:textview-br" breaks), from
// collectValues, which derived lists override to generate texts from the plug-in's state, or
// from setValues. Each entry exists twice: the item as collected and the value as shown, which
// is the item cut before the last occurrence of "separator-char", so that "title;data" shows
// "title" while the data stays available. Consumers follow "values-changed", which a rebuild
// raises only when a text changed. Main thread only, no locks.
class CValueList : public CObject
{
public:
	CValueList();
	~CValueList() override;

	// Reads "add-empty-value", "is-add-manual-items" and "separator-char".
	[[nodiscard]] CErrorChain* init() override;
	// The first rebuild, then "value-list-ready".
	[[nodiscard]] CErrorChain* initChilds() override;

	// "max-capacity": a changed capacity rebuilds the list.
	[[nodiscard]] virtual CErrorChain* attrMaxCapacity(CAttrValue& value); ZEM_HANDLER_LINE(attrMaxCapacity)
	// "update-values": rebuilds the list.
	[[nodiscard]] virtual CErrorChain* onUpdateValues(); ZEM_HANDLER_LINE(onUpdateValues)
	// Appends the generated texts; the base appends the manual items (unless they lead already).
	[[nodiscard]] virtual CErrorChain* collectValues(CStringList& list);

	// Collects the texts again; both lists and "values-changed" only when something changed. A
	// failing collector leaves the lists as they were.
	[[nodiscard]] CErrorChain* rebuildValues();
	// Replaces both lists with the texts given and raises "values-changed", always.
	[[nodiscard]] CErrorChain* setValues(const CStringList& texts);
	// Appends the manual items found among the object's children: each paragraph is one entry;
	// texts and breaks outside a paragraph join the next paragraph's entry.
	static void collectContentItems(const CObject& object, CStringList& list);

	// The entries as shown.
	const CStringList& getValues() const { return values; }
	// The entries as collected (full texts).
	const CStringList& getItems() const { return items; }
	// The entries that preceded the collected ones at the last rebuild ("---", manual items).
	std::int32_t getLeadingCount() const { return leadingCount; }
	const CString& getSeparator() const { return separator; }
	bool isAddingEmptyValue() const { return isAddEmptyValue; }
	bool isAddingManualItems() const { return isAddManualItems; }

private:
	static void collectInto(const CObject& object, CStringList& list, CString& pending);
	bool equalsLists(const CStringList& shown, const CStringList& full) const;

	std::int32_t leadingCount = 0;
	bool isAddEmptyValue = false;
	bool isAddManualItems = false;
	std::int32_t maxCapacity = 0;
	CString separator;
	CStringList values;
	CStringList items;
};

} // namespace zem
