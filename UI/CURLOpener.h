#pragma once

#include "Core/CObject.h"

namespace zem {

class CURLOpener : public CObject
{
};

} // namespace zem
