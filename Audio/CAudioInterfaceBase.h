#pragma once

#include "Core/CObject.h"

namespace zem {

// The audio side of the exchange between engine and editor.
class CAudioInterfaceBase : public CObject
{
};

} // namespace zem
