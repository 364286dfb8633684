#pragma once

#include "Core/CObject.h"

namespace zem {

class CGlobalSettings : public CObject
{
};

} // namespace zem
