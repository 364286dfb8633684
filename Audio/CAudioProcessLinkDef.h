#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CAudioProcessLinkDef : public CObject
{
public:
	// From "state-id" when the definition initialises; -1 until then.
	std::int32_t getStateId() const { return m_stateId; }

private:
	std::int32_t m_stateId = -1;
};

} // namespace zem
