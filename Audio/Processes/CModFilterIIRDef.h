#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modFilterIIR": a recursive filter whose stages the generator chosen by parameter
// "index" (key 0) of the array "gen-array" designs from the other allocated parameters
// (CModFilterIIR, one CModFilterIIRModule per channel).
class CModFilterIIRDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
