#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CAudioFilterGen;

// "audio:fltgen-array-item": one slot of its parent array, "index" naming the slot and
// "fltgen" (required) the generator.
class CAudioFilterGenArrayItem : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	CAudioFilterGen* generator = nullptr;
	std::int32_t index = 0;
};

} // namespace zem
