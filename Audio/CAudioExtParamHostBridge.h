#pragma once

#include <cstdint>

namespace zem {

// The engine's side of host parameter edits.
class CAudioExtParamHostBridge
{
public:
	virtual ~CAudioExtParamHostBridge() = default;
	// Any thread, with no parameter lock held: reports a new normalised value (0..1) of a host
	// parameter during an edit gesture. Called only when the collector delivers its batch.
	virtual void performHostEdit(std::int32_t index, double normalized) = 0;
};

} // namespace zem
