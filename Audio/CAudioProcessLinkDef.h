#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// "audio:process-link": a connection between two children of a container ("*" the container's
// own input or output), applied while its link state is current and no bypass state it names
// is active. Read once with the shared tree.
class CAudioProcessLinkDef : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	// From "state-id" when the definition initialises; -1 until then.
	std::int32_t getStateId() const { return stateId; }

	std::int32_t stateId = -1;
	CArray<std::int32_t> bypassStateIds;
	CString srcName;
	std::int32_t srcPort = 0;
	CString dstName;
	std::int32_t dstPort = 0;

private:
	// Splits "name/port"; false when the port is not a number of 0 or more.
	static bool splitEnd(const CString& text, CString& name, std::int32_t& port);
};

} // namespace zem
