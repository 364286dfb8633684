#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modInterpolator": one octave stage of oversampling (CModInterpolator).
class CModInterpolatorDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
