#pragma once

#include "Core/CObject.h"

namespace zem {

class CAttrDoubler : public CObject
{
};

} // namespace zem
