#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModDecimatorDef : public CAudioProcessDefBase
{
};

} // namespace zem
