#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModLevelerDef : public CAudioProcessDefBase
{
};

} // namespace zem
