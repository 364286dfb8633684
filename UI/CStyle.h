#pragma once

#include "Core/CObject.h"

namespace zem {

class CStyle : public CObject
{
};

} // namespace zem
