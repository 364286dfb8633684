/*
 * Names a destination process together with a port and an output number.
 */
#pragma once

#include <cstdint>

namespace zem {

class CAudioProcessBase;

struct CAudioOutputRoute
{
	CAudioProcessBase* destination = nullptr;
	std::int32_t port = 0;
	std::int32_t output = 0;
};

} // namespace zem
