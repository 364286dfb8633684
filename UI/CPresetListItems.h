#pragma once

#include "Audio/CAudioParamRegistry.h"
#include "Core/CAttrMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

// What the preset lists and selectors show of a stored preset name ("registry id:name").
inline CString presetDisplayName(const CString& storedName)
{
	CString idPart;
	CString textPart;
	CAudioParamRegistry::splitPresetName(storedName, idPart, textPart);
	return textPart;
}

// An int parameter of a popup's result; fallback when absent or not a number.
inline std::int32_t presetListIntParam(CAttrMap& params, const char* name, std::int32_t fallback)
{
	CAttrValue* value = params.findValueCStr(name);
	if (value == nullptr)
		return fallback;
	bool ok = false;
	const std::int32_t read = value->getInt(&ok);
	return ok ? read : fallback;
}

} // namespace zem
