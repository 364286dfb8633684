#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModOutputDef : public CAudioProcessDefBase
{
};

} // namespace zem
