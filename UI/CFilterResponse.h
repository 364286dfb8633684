#pragma once

#include "Core/CObject.h"

namespace zem {

class CFilterResponse : public CObject
{
};

} // namespace zem
