#pragma once

#include "Core/CObject.h"

namespace zem {

class CDynListObject : public CObject
{
};

} // namespace zem
