#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modRouter": host channels to internal channels or back (plain process CModRouter).
class CModRouterDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
