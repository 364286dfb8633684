#pragma once

#include "Core/CObject.h"

namespace zem {

class CValueList : public CObject
{
};

} // namespace zem
