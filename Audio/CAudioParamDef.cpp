/*
 * Turns the attributes of a parameter definition into its description. init runs the base class
 * first, then readInfo, which checks the element format before parsing what depends on it:
 * converters, limits, state names, switch values and last the default values. The first failure
 * ends the sequence and goes up together with the object's full name.
 */
#include "Audio/CAudioParamDef.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamDef");

CErrorChain* CAudioParamDef::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(readInfo(), getFullName());
}

CErrorChain* CAudioParamDef::readInfo()
{
	CAudioParamInfo& info = m_info;
	info.elementSize = getAttrInt("element-size");
	if (info.elementSize < 1)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
			getAttrString("element-size"));
	const CString& dataType = getAttrString("data-type");
	// Any text other than these two means real numbers.
	info.dataType = dataType.equals("string") ? kParamDataString : (dataType.equals("raw") ? kParamDataRaw : kParamDataReal);
	// An item index is a single number, so string and raw parameters have exactly one component.
	if (info.dataType != kParamDataReal && info.elementSize >= 2)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
			CString::fromInt(info.elementSize));

	info.isSingleGroup = getAttrBool("is-single-group");
	info.isSingleElement = getAttrBool("is-single-element");
	info.isPersistent = getAttrBool("is-persistent");
	// Persistent wins over storable, and either makes the parameter global: with both attributes
	// set, isStorable is false while isPersistent and isGlobal are true.
	info.isStorable = !info.isPersistent && getAttrBool("is-storable");
	info.isGlobal = info.isPersistent || info.isStorable || getAttrBool("is-global");
	info.visualName = getAttrString("visual-name");
	info.name = getFullName();
	info.paramRegistry = getAttrString("param-registry");

	info.converterNames.clear();
	info.converterNames.add(getAttrString("converter"));
	// Numbering starts at 2: element size 3 reads "converter", "converter2" and "converter3".
	for (std::int32_t i = 2; i <= info.elementSize; ++i)
		info.converterNames.add(getAttrString((CString("converter") + CString::fromInt(i).c_str()).c_str()));
	if (CErrorChain* error = info.parseConverterNames())
		return ZEM_PASS_UP(error);
	// The limits are texts read by the converters, so these must be resolved first.
	if (CErrorChain* error = info.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = info.parseStateNames(getAttrString("state-names")))
		return ZEM_PASS_UP(error);
	readSwitchValues();
	if (CErrorChain* error = info.defValues.parseDefValues(getAttrString("def-values"), info))
		return ZEM_PASS_UP(error);
	if (info.defValues.groupCount == 0)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamDef_init_NoDefValues No default values specified.");
	return nullptr;
}

// Special values with names of their own; one piece that is no number drops them all.
void CAudioParamDef::readSwitchValues()
{
	CAudioParamInfo& info = m_info;
	info.switchValues.clear();
	info.switchNames.clear();
	CStringList pieces;
	getAttrString("switch-values").split(pieces, U',', true, true);
	for (const CString* piece : pieces)
	{
		bool ok = false;
		const double value = parseDouble(piece->toNarrow().c_str(), &ok);
		if (!ok)
		{
			// The names were cleared above and are not split yet, so both lists end up empty.
			info.switchValues.clear();
			return;
		}
		info.switchValues.add(value);
	}
	if (info.switchValues.isEmpty())
		return;
	getAttrString("switch-names").split(info.switchNames, U',', true, true);
	// Missing names become empty ones, so every value has a name at its own index: three values
	// with one name get two empty names.
	while (info.switchNames.count() < info.switchValues.count())
		info.switchNames.addNew();
}

} // namespace zem
