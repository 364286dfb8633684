#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModGainDef : public CAudioProcessDefBase
{
};

} // namespace zem
