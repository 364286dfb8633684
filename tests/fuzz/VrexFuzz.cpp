// libFuzzer entry for the Vrex readers and writer; not part of the default build.
// Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/VrexFuzz.cpp Core/CVrexCodec.cpp -o /tmp/vrex_fuzz
//   /tmp/vrex_fuzz -max_total_time=60
// The first three bytes choose the expected output size, the rest is the compressed data.
#include "support/VrexFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 3)
		return 0;
	const std::int32_t f = (data[0] | data[1] << 8 | data[2] << 16) & 0x3FFFF;
	if (!zem::test::checkVrexBytes(data + 3, size - 3, f))
		std::abort();
	return 0;
}
