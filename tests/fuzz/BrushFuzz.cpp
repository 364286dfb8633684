// libFuzzer entry for the brush reader; not part of the default build. Build and run by hand
// from the repository root after a plain build (build/dev):
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/BrushFuzz.cpp Other/CBrush.cpp build/dev/libzem.a -lz -lX11 -lXext -lpthread -o /tmp/brush_fuzz
//   /tmp/brush_fuzz -max_total_time=60
#include "support/BrushFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkBrushBytes(data, size))
		std::abort();
	return 0;
}
