#pragma once

#include "Core/CObject.h"

namespace zem {

class CVizExchange : public CObject
{
};

} // namespace zem
