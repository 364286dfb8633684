#pragma once

#include "Core/CObject.h"

namespace zem {

class CViewColorSlot : public CObject
{
};

} // namespace zem
