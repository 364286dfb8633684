#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modMeter": a level meter (CModMeter with one CModMeterModule per channel). Attributes
// "fps" (empty: follow the editor's rate), "is-diff", "is-compression", "is-inverted".
class CModMeterDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
