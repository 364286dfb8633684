// libFuzzer entry for what a VST3 host hands the adapter (bus arrangements, blocks with parameter
// queues, state streams, controller calls); not part of the default build. Build and run by hand
// from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests -Itests/vst3host -Itools/vst3host \
//     tests/fuzz/VSTHostInputFuzz.cpp tests/vst3host/*.cpp tools/vst3host/*.cpp Audio/VST/*.cpp Core/*.cpp Platform/*.cpp \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -ldl \
//     -o /tmp/vst_host_input_fuzz
//   /tmp/vst_host_input_fuzz -max_total_time=60
#include "support/VSTHostInputFuzzCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const char* problem = nullptr;
	if (!zem_test::playVSTHostInput(data, size, &problem))
		std::abort();
	return 0;
}
