/*
 * Collects name pairs while the object is set up, first from its own attributes and then from each
 * "content" child in order. Setup fails on a malformed text or when no pair results.
 */
#include "Audio/CAudioParamRemapDef.h"

#include "Core/CErrorChain.h"
#include "Core/CStringList.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamRemapDef");

bool CAudioParamRemapDef::parseRemaps(const CString& text, CPtrList<CPair>& pairs)
{
	CStringList entries;
	// Without a ';' the pairs are parted by spaces: "a=b c=d" gives two. Spaces around '='
	// therefore need a ';' somewhere in the text, since "a = b" alone would be cut at its spaces
	// and refused.
	text.split(entries, text.find(";") >= 0 ? U';' : U' ', true, true);
	for (int i = 0; i < entries.count(); ++i)
	{
		CStringList parts;
		entries[i]->split(parts, U'=', true, true);
		if (parts.count() != 2)
			return false;
		pairs.add(CPair{parts[0]->trimmed(), parts[1]->trimmed()});
	}
	return true;
}

CErrorChain* CAudioParamRemapDef::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& origName = getAttrString("orig");
	const CString& newName = getAttrString("new");
	if (!origName.isEmpty() && !newName.isEmpty())
		remaps.add(CPair{origName, newName});
	for (int i = 0; i < getChildCount(); ++i)
	{
		CObject* child = getChild(i);
		if (!child->getTag().equals("content"))
			continue;
		const CString& value = child->getAttrString("value");
		if (!value.isEmpty() && !parseRemaps(value, remaps))
			return ZEM_ERROR_OBJ(
				nullptr, getFullName(), "@zemstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.", value);
	}
	if (remaps.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
	return nullptr;
}

} // namespace zem
