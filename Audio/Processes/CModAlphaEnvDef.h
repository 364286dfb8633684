#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modAlphaEnv": attack and release smoothing of the gain (CModAlphaEnv, one CModAlphaEnvModule
// per channel).
class CModAlphaEnvDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
