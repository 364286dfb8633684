/*
 * Turns three attributes into a parameter name, a data name and an application data scope when the
 * object is set up. An empty name or an unknown scope makes the setup fail, so after success both
 * names hold text.
 */
#include "Audio/CAudioParamSharedStorage.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamSharedStorage");

CErrorChain* CAudioParamSharedStorage::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	paramName = &getAttrString("param");
	if (paramName->isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
	dataName = &getAttrString("data-name");
	if (dataName->isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name specified.");
	// There is no fallback scope: a type other than these three exact words is an error, and store
	// is not set.
	const CString& type = getAttrString("storage-type");
	if (type.equals("local"))
		store = CAppData::getLocalScope();
	else if (type.equals("group"))
		store = CAppData::getGroupScope();
	else if (type.equals("global"))
		store = CAppData::getGlobalScope();
	else
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" specified.", type);
	return nullptr;
}

} // namespace zem
