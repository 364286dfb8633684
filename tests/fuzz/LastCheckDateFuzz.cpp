// libFuzzer entry for the stored last-check date; not part of the default build. Build and run
// by hand from the repository root after a plain build (build/dev):
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/LastCheckDateFuzz.cpp build/dev/libzem.a -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread \
//     -o /tmp/lastcheckdate_fuzz
//   /tmp/lastcheckdate_fuzz -max_total_time=60
#include "support/LastCheckDateFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkLastCheckDateBytes(data, size))
		std::abort();
	return 0;
}
