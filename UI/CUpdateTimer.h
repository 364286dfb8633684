#pragma once

#include "Core/CObject.h"

namespace zem {

class CUpdateTimer : public CObject
{
};

} // namespace zem
