#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modGain": constant gain with mute and polarity inversion (CModGain, one CModGainModule per channel).
class CModGainDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
