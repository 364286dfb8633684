#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowCloser : public CObject
{
};

} // namespace zem
