#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modSidechain": each channel's key source and key mute (plain process CModSidechain).
class CModSidechainDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
