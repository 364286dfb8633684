#pragma once

#include "Other/CParamInterfaceClientConnector.h"

namespace zem {

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector
{
};

} // namespace zem
