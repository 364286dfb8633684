#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modRMS": the key path's level detector (CModRMS with one CModRMSModule per channel).
class CModRMSDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
