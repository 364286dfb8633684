#pragma once

#include "Core/CObject.h"

namespace zem {

class CUIParam : public CObject
{
};

} // namespace zem
