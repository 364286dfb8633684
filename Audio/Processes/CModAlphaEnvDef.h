#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModAlphaEnvDef : public CAudioProcessDefBase
{
};

} // namespace zem
