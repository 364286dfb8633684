// libFuzzer entry for the file panel's answer reader; not part of the default build. Build and
// run by hand from the repository root after a plain build (build/dev):
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/PanelOutputFuzz.cpp build/dev/libzem.a -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lXrender \
//     -lfftw3f -lfftw3 -lpthread -o /tmp/panel_output_fuzz
//   /tmp/panel_output_fuzz -max_total_time=60
#include "support/PanelOutputFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkPanelOutputBytes(data, size))
		std::abort();
	return 0;
}
