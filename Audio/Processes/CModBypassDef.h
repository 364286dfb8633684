#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModBypassDef : public CAudioProcessDefBase
{
};

} // namespace zem
