#pragma once

#include "Audio/CParamInterfaceClient.h"

namespace zem {

class CAudioInterfaceClient : public CParamInterfaceClient
{
};

} // namespace zem
