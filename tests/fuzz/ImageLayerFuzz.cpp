// libFuzzer entry for the image layer record reader and the blit of what it accepts; not part
// of the default build. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/ImageLayerFuzz.cpp Other/CImageLayer*.cpp Other/CColor.cpp Other/CLinearBitmap*.cpp \
//     Core/*.cpp -lz -o /tmp/layer_fuzz
//   /tmp/layer_fuzz -max_total_time=60
// (The Core sources are the framework's own; linking build/dev/libzem.a works as well.)
#include "support/ImageLayerFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkImageLayerBytes(data, size))
		std::abort();
	return 0;
}
