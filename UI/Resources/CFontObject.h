#pragma once

#include "Core/CObject.h"

namespace zem {

class CFontObject : public CObject
{
};

} // namespace zem
