#pragma once

#include "Other/CParamInterfaceBaseConnector.h"

namespace zem {

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector
{
};

} // namespace zem
