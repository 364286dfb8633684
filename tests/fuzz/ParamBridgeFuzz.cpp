// libFuzzer entry for what the audio side sends an editor's parameter bridge (value blocks of any
// group, first element, count and layout, new descriptions) mixed with reads and writes through
// its UI parameters; not part of the default build. Build it like ParamInterfaceFuzz.cpp, with
// this file instead.
#include "support/ParamBridgeFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static zem_test::CParamBridgeFuzzRig rig;
	if (!rig.isComplete() || !rig.run(data, size > (1u << 16) ? (1u << 16) : size))
		std::abort();
	return 0;
}
