#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModSpectrumDef : public CAudioProcessDefBase
{
};

} // namespace zem
