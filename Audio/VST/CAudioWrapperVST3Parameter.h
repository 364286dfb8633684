#pragma once

#include "Audio/VST/CVSTParameter.h"

namespace zem {

class CVSTEngine;

// A host-visible parameter of the engine, by its host index. Plain and normalised values are the
// same; texts come from the parameter's converter.
class CAudioWrapperVST3Parameter final : public CVSTParameter
{
public:
	CAudioWrapperVST3Parameter(CVSTEngine& engine, vst::int32 index);

	void toString(double normalized, vst::char16* text) const override;
	// Always true: a text that does not parse gives the default value.
	bool fromString(const vst::char16* text, double& normalized) const override;

	static vst::ParameterInfo describe(const CVSTEngine& engine, vst::int32 index);

protected:
	// Applies the value to the engine's parameter (audio or main thread).
	void changed() override;

private:
	CVSTEngine& m_engine;
	vst::int32 m_index;
};

} // namespace zem
