#pragma once

#include "Core/CAttrMap.h"

#include <cstdint>

namespace zem {

// An event parameter's value, for handlers that take several; the fallback (false) when the
// event does not carry it.
inline std::int32_t eventIntParam(CAttrMap& params, const char* name, std::int32_t fallback)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getInt() : fallback;
}

inline double eventDoubleParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getDouble() : 0.0;
}

inline bool eventBoolParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

} // namespace zem
