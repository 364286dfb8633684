#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modDecimator": one octave stage of oversampling (CModDecimator).
class CModDecimatorDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
