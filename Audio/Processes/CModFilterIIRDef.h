#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModFilterIIRDef : public CAudioProcessDefBase
{
};

} // namespace zem
