/*
 * Reads the comma-separated source and destination names from the definition's attributes and
 * fails when either list is empty. The base init runs first, and its error is passed up before the
 * attributes are read; null means success.
 */
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/ParamFilters/CAudioParamFilterDef");

CErrorChain* CAudioParamFilterDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	getAttrString("src").split(m_srcNames, U',', true, true);
	if (m_srcNames.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
	getAttrString("dst").split(m_dstNames, U',', true, true);
	if (m_dstNames.isEmpty())
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
	return nullptr;
}

} // namespace zem
