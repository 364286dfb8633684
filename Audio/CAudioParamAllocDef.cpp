/*
 * Reads and checks the attributes that tie a named parameter to a module input: the base class is
 * initialised first, and the first failure ends init with an error carrying the object's full
 * name.
 */
#include "Audio/CAudioParamAllocDef.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamAllocDef");

CErrorChain* CAudioParamAllocDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	paramName = &getAttrString("param-name");
	if (paramName->isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
	index = getAttrInt("index");
	if (index < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.", *paramName,
			CString::fromInt(index));
	// Reached only with a non-empty name and an index of 0 or more.
	useAllGroups = getAttrBool("use-all-groups");
	useAllElements = getAttrBool("use-all-elements");
	isSmoothUpdate = getAttrBool("is-smooth-update");
	return nullptr;
}

} // namespace zem
