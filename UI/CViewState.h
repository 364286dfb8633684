#pragma once

#include "Core/CObject.h"

namespace zem {

class CViewState : public CObject
{
};

} // namespace zem
