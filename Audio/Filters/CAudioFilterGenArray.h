#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioFilterGenArray : public CObject
{
};

} // namespace zem
