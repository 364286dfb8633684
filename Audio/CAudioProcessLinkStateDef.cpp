#include "Audio/CAudioProcessLinkStateDef.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioProcessLinkStateDef");

CErrorChain* CAudioProcessLinkStateDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	param = getAttrString("param");
	if (param.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
	return nullptr;
}

} // namespace zem
