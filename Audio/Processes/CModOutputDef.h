#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modOutput": the graph's output sink (plain process CModOutput).
class CModOutputDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
