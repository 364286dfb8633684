#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modSidechainMute": leaves enabled channels out (plain process CModSidechainMute).
class CModSidechainMuteDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
