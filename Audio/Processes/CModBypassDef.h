#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modBypass": bypass and group-solo switch (CModBypass, one CModBypassModule per channel).
class CModBypassDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
