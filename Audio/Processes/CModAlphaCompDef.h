#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModAlphaCompDef : public CAudioProcessDefBase
{
};

} // namespace zem
