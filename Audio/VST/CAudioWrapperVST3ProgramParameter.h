#pragma once

#include "Audio/VST/CVSTParameter.h"

namespace zem {

class CVSTEngine;

// The program-change parameter (id 999) over the programs of the master registry. Its plain
// value is the program number. With fewer than two programs there is nothing to choose: both
// conversions give 0.
class CAudioWrapperVST3ProgramParameter final : public CVSTParameter
{
public:
	explicit CAudioWrapperVST3ProgramParameter(CVSTEngine& engine);

	vst::int32 programCount() const { return m_count; }
	// The program a normalised value selects: nearest, halves away from zero.
	vst::int32 programOf(double normalized) const;

	void toString(double normalized, vst::char16* text) const override;
	// Program names cannot be typed in.
	bool fromString(const vst::char16*, double&) const override { return false; }
	double toPlain(double normalized) const override;
	double toNormalized(double plain) const override;

protected:
	// Main thread: selects the program.
	void changed() override;

private:
	static vst::ParameterInfo describe(vst::int32 count);

	CVSTEngine& m_engine;
	vst::int32 m_count;
};

} // namespace zem
