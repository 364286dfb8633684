#pragma once

#include "Other/CParamInterfaceBaseConnector.h"

#include <cstdint>

namespace zem {

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector
{
public:
	// The first client to connect gets 0.
	std::int32_t getLastClientNumber() const { return m_lastClientNumber; }

private:
	std::int32_t m_lastClientNumber = -1;
};

} // namespace zem
