#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioProcessLinkDef : public CObject
{
};

} // namespace zem
