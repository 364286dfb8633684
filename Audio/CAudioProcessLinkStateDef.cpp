/*
 * Reads link states from parameter storage. init insists on a parameter name, while the static
 * readers work on whatever storage the caller passes in and fall back when it has no value to
 * give.
 */
#include "Audio/CAudioProcessLinkStateDef.h"

#include "Audio/CAudioParamStorage.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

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

double CAudioProcessLinkStateDef::readValue(
	const CAudioParamStorage& values, std::int32_t group, std::int32_t element, double fallback)
{
	if (!values.isFormatSet)
		return fallback;
	const double* value = values.getElement(group, element);
	return value != nullptr ? *value : fallback;
}

std::int32_t CAudioProcessLinkStateDef::stateOf(const CAudioParamStorage& values, std::int32_t group)
{
	// kNoState survives the trip through double and rounding, since a double holds it exactly.
	return roundToInt32(readValue(values, group, 0, kNoState));
}

} // namespace zem
