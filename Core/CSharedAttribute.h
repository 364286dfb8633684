#pragma once

#include "Core/CObject.h"

namespace zem {

class CSharedAttribute : public CObject
{
};

} // namespace zem
