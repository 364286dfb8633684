// libFuzzer entry for the MIDI controller record "ccmap" (an int32 count, then per entry an
// int32 controller and a string); not part of the default build. Build and run by hand from the
// repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/CCTableFuzz.cpp Core/*.cpp Audio/*.cpp Audio/Converters/*.cpp Audio/ParamFilters/*.cpp \
//     Platform/CLoopClock.cpp Platform/CMainLoop.cpp Platform/CMainTimers.cpp Platform/CPlatformClipboard.cpp \
//     Platform/CPlatformSystem.cpp Platform/CX11Clipboard.cpp \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lz -lX11 -lpthread -o /tmp/cctable_fuzz
//   /tmp/cctable_fuzz -max_total_time=60
#include "support/CCTableFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::ccTableLoadIsSound(data, size))
		std::abort();
	return 0;
}
