#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modMSCoder": left/right to mid/side and back for chosen channel pairs (plain process CModMSCoder).
class CModMSCoderDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
