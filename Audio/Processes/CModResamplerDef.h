#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modResampler": an up- or down-sampling chain of octaves (CModResampler).
class CModResamplerDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
