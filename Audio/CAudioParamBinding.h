#pragma once

#include <cstdint>

namespace zem {

class CAudioParam;

// How processing code follows a parameter: the collector sets the binder's changed flag and
// change mask (one bit per group, all bits for every group) when it applies a change the
// binding covers. Pooled; guarded by the collector's binding pool lock.
struct CAudioParamBinding
{
	CAudioParam* param = nullptr;
	std::uint8_t* changed = nullptr;
	std::uint32_t* changeMask = nullptr;
	// -1: every group, every element.
	std::int32_t group = -1;
	std::int32_t element = -1;
	CAudioParamBinding* previous = nullptr;
	CAudioParamBinding* next = nullptr;
	// Free for the binder to chain its own bindings.
	CAudioParamBinding* link = nullptr;
	// While set, changes leave the binder's flag and mask alone: the binder runs on a thread
	// other than the one that applies changes (a chain being built and primed aside), and catches
	// up with every value once it stops holding them.
	bool isHeld = false;
};

} // namespace zem
