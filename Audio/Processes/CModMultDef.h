#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modMult": per-sample product, inverted product or quotient of two inputs (CModMult, one CModMultModule per channel).
class CModMultDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
