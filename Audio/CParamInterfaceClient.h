#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamInterfaceClient : public CObject
{
};

} // namespace zem
