#pragma once

#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zem {

// The attributes of an object or the parameters of an event, by name. A value stays in its
// node for the entry's whole life, so references to it (and to its string form) stay valid.
class CAttrMap : public CTreeMap<CString, CAttrValue>
{
public:
	// Orders a C-string name against a key as CString::compare would, without building a key.
	static int compareName(const CString& key, const char* name);

	Node* findOrInsert(const CString& name) { return CTreeMap::findOrInsert(name); }
	// Builds a key only when the name is missing.
	Node* findOrInsertCStr(const char* name);
	Node* findCStr(const char* name) const;
	CAttrValue* findValueCStr(const char* name) const
	{
		Node* node = findCStr(name);
		return node != nullptr ? &node->value : nullptr;
	}
};

} // namespace zem
