#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModSidechainMuteDef : public CAudioProcessDefBase
{
};

} // namespace zem
