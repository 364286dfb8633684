#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModFilterFIRDef : public CAudioProcessDefBase
{
};

} // namespace zem
