#pragma once

#include "Core/CObject.h"

namespace zem {

class CDynamicPalette : public CObject
{
};

} // namespace zem
