#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamInterfaceBaseConnector : public CObject
{
};

} // namespace zem
