#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modMix": half-cosine blend of two inputs (CModMix, one CModMixModule per channel).
class CModMixDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
