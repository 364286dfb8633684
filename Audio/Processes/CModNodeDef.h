#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modNode": a junction that merges its incoming links and fans them out (plain process CModNode).
class CModNodeDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
