#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowRenderer : public CObject
{
};

} // namespace zem
