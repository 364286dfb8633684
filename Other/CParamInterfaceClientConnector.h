#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamInterfaceClientConnector : public CObject
{
};

} // namespace zem
