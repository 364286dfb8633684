// libFuzzer entry for the ruler's stepping texts and scale settings: every input is parsed and
// rebuilt; a rebuild that leaves its bounds aborts (a hang shows as a timeout). Not part of the
// default build; build it like ParamInterfaceFuzz.cpp, with this file instead.
#include "support/RulerScaleFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::checkRulerScaleBytes(data, size).empty())
		std::abort();
	return 0;
}
