/*
 * Forwards one parameter's description, value changes and text conversions to the engine under a
 * fixed index; the engine is held by reference and must outlive the parameter.
 */
#include "Audio/VST/CAudioWrapperVST3Parameter.h"

#include "Audio/VST/CVSTEngine.h"
#include "Audio/VST/VSTStrings.h"
#include "Core/CString.h"

namespace zem {

vst::ParameterInfo CAudioWrapperVST3Parameter::describe(const CVSTEngine& engine, vst::int32 index)
{
	vst::ParameterInfo info{};
	// The block call checks incoming ids against the parameter count and uses them as indices, so
	// id and index must stay equal.
	info.id = static_cast<vst::ParamID>(index);
	const CString name = engine.hostParamName(index);
	vst::copyText16(info.title, 128, name);
	vst::copyText16(info.shortTitle, 128, "");
	vst::copyText16(info.units, 128, engine.hostParamLabel(index));
	// The name alone marks the bypass: it gets one step, so two states, while step count 0 leaves
	// the others continuous.
	const bool isBypass = name.equals("Bypass");
	info.stepCount = isBypass ? 1 : 0;
	info.defaultNormalizedValue = clamp(engine.hostParamDefault(index));
	info.unitId = vst::kRootUnitId;
	info.flags = vst::kCanAutomate | (isBypass ? vst::kIsBypass : 0);
	return info;
}

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CVSTEngine& engine, vst::int32 index)
	: CVSTParameter(describe(engine, index)), m_engine(engine), m_index(index)
{
	storeNormalized(engine.hostParamValue(index));
}

void CAudioWrapperVST3Parameter::changed()
{
	m_engine.setHostParam(m_index, normalized());
}

void CAudioWrapperVST3Parameter::toString(double value, vst::char16* text) const
{
	vst::copyText16(text, 128, m_engine.hostParamText(m_index, clamp(value)));
}

bool CAudioWrapperVST3Parameter::fromString(const vst::char16* text, double& value) const
{
	value = clamp(m_engine.hostParamParse(m_index, vst::stringFromText16(text, 128)));
	return true;
}

} // namespace zem
