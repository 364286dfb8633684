#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModMultDef : public CAudioProcessDefBase
{
};

} // namespace zem
