#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

// "audio:fltgen-firlp": the windowed-sinc FIR low-pass. Its design comes with the FIR filter
// module; until then it adds no stage.
class CAudioFilterFIRLPGen : public CAudioFilterGen
{
public:
	void generate(CAudioFilterChain&, const CAudioFilterParams&, CBucketTable*, double) const override {}
};

} // namespace zem
