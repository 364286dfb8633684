#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modLeveler": links the side-chain level across a group's channels (CModLeveler, one whole CModLevelerModule).
class CModLevelerDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
