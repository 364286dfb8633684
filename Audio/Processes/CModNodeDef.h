#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModNodeDef : public CAudioProcessDefBase
{
};

} // namespace zem
