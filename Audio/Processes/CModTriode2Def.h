#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModTriode2Def : public CAudioProcessDefBase
{
};

} // namespace zem
