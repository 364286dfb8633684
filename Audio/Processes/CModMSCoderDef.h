#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModMSCoderDef : public CAudioProcessDefBase
{
};

} // namespace zem
