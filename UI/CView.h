#pragma once

#include "Core/CObject.h"

namespace zem {

// Base of everything the editor draws.
class CView : public CObject
{
};

} // namespace zem
