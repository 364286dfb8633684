#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModResamplerDef : public CAudioProcessDefBase
{
};

} // namespace zem
