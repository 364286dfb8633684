#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModSidechainDef : public CAudioProcessDefBase
{
};

} // namespace zem
