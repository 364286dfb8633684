#pragma once

#include "Core/CObject.h"

namespace zem {

class CViewCommand : public CObject
{
};

} // namespace zem
