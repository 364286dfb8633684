// libFuzzer entry for visualisation packet records ("viz-data" bodies are read from the audio
// side's replies); not part of the default build. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/VizDataFuzz.cpp Core/*.cpp Audio/CAudioVizData*.cpp Audio/CFFTKit.cpp \
//     Platform/CLoopClock.cpp Platform/CMainLoop.cpp Platform/CMainTimers.cpp Platform/CPlatformClipboard.cpp \
//     Platform/CPlatformSystem.cpp Platform/CX11Clipboard.cpp \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lz -lX11 -lpthread -o /tmp/viz_data_fuzz
//   /tmp/viz_data_fuzz -max_total_time=60
#include "support/VizDataFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::vizDataReadIsSound(data, size))
		std::abort();
	return 0;
}
