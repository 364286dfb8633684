#pragma once

#include "Audio/CAudioParamData.h"
#include "Core/CBuffer.h"

namespace zem {

// The memory a value block read from a message points into; outlives that block.
struct CAudioParamValueBuffer
{
	CAudioParamData dataSet;
	CBuffer<double> values;
};

} // namespace zem
