// libFuzzer entry for the text an editable readout takes in (clipboard, title, parameter); not
// part of the default build. Build and run by hand from the repository root after a plain
// build (build/dev):
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/ReadOutAltFuzz.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f \
//     -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -o /tmp/readout_alt_fuzz
//   /tmp/readout_alt_fuzz -max_total_time=60
#include "support/ReadOutAltFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkReadOutAltBytes(data, size))
		std::abort();
	return 0;
}
