#pragma once

#include "Core/CObject.h"

namespace zem {

class CColorSwatch : public CObject
{
};

} // namespace zem
