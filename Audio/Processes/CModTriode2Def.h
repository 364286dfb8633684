#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modTriode2": the vintage path's triode saturation (CModTriode2, one CModTriode2Module
// per channel).
class CModTriode2Def : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
