#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

// "audio:fltgen-bypass": designs nothing, so a module set to it passes audio unchanged.
class CAudioFilterBypassGen : public CAudioFilterGen
{
public:
	void generate(CAudioFilterChain&, const CAudioFilterParams&, CBucketTable*, double) const override {}
};

} // namespace zem
