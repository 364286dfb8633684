/*
 * Maps the host's 0 to 1 value onto program numbers and back, on a scale fixed by the program
 * count read at construction; selection and displayed name share one rounding.
 */
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"

#include "Audio/VST/CVSTEngine.h"
#include "Audio/VST/VSTStrings.h"
#include "Core/CString.h"

#include <cmath>

namespace zem {

vst::ParameterInfo CAudioWrapperVST3ProgramParameter::describe(vst::int32 count)
{
	vst::ParameterInfo info{};
	info.id = 999;
	vst::copyText16(info.title, 128, "Program");
	vst::copyText16(info.shortTitle, 128, "");
	vst::copyText16(info.units, 128, "");
	// Steps are the gaps between programs: 5 programs give 4 steps.
	info.stepCount = count > 1 ? count - 1 : 0;
	info.defaultNormalizedValue = 0.0;
	info.unitId = vst::kRootUnitId;
	info.flags = vst::kIsList | vst::kIsProgramChange;
	return info;
}

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(CVSTEngine& engine)
	: CVSTParameter(describe(engine.programCount())), m_engine(engine), m_count(engine.programCount())
{
	storeNormalized(toNormalized(engine.currentProgram()));
}

double CAudioWrapperVST3ProgramParameter::toPlain(double normalized) const
{
	return m_count > 1 ? clamp(normalized) * (m_count - 1) : 0.0;
}

double CAudioWrapperVST3ProgramParameter::toNormalized(double plain) const
{
	return m_count > 1 ? clamp(plain / (m_count - 1)) : 0.0;
}

vst::int32 CAudioWrapperVST3ProgramParameter::programOf(double normalized) const
{
	// With 5 programs, 0.6 becomes 2.4 and selects program 2, while 0.65 becomes 2.6 and selects
	// 3.
	return static_cast<vst::int32>(std::floor(toPlain(normalized) + 0.5));
}

void CAudioWrapperVST3ProgramParameter::changed()
{
	// An empty list selects nothing; a single program is still selected, as number 0, whatever the
	// value.
	if (m_count > 0)
		m_engine.setCurrentProgram(programOf(normalized()));
}

void CAudioWrapperVST3ProgramParameter::toString(double normalized, vst::char16* text) const
{
	vst::copyText16(text, 128, m_engine.programName(programOf(normalized)));
}

} // namespace zem
