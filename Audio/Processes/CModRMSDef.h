#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModRMSDef : public CAudioProcessDefBase
{
};

} // namespace zem
