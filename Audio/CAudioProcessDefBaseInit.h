#pragma once

#include "Core/CObject.h"

namespace zem {

// The initialisation part of audio process definitions.
class CAudioProcessDefBaseInit : public CObject
{
};

} // namespace zem
