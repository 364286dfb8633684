#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioFilterGenArrayItem : public CObject
{
};

} // namespace zem
