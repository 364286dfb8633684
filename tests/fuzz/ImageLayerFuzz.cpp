// libFuzzer entry for the image layer record reader and the blit of what it accepts; not part
// of the default build. Build and run by hand from the repository root after a plain build
// (build/dev), the reader and the blit instrumented, the rest taken from the library:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/ImageLayerFuzz.cpp Other/CImageLayer.cpp Other/CImageLayerData.cpp Other/CLinearBitmap.cpp \
//     Other/CLinearBitmapBlit.cpp Other/CColor.cpp build/dev/libzem.a -lz -lX11 -lXext -lpthread -o /tmp/layer_fuzz
//   /tmp/layer_fuzz -max_total_time=60
#include "support/ImageLayerFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkImageLayerBytes(data, size))
		std::abort();
	return 0;
}
