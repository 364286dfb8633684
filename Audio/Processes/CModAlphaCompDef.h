#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modAlphaComp": the static gain curve (CModAlphaComp, one CModAlphaCompModule per channel).
class CModAlphaCompDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
