#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowSharedData : public CObject
{
};

} // namespace zem
