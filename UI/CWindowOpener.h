#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowOpener : public CObject
{
};

} // namespace zem
