#pragma once

#include "Core/CObject.h"

namespace zem {

// The audio environment of an instance: sample rate and processing state.
class CAudioEnv : public CObject
{
};

} // namespace zem
