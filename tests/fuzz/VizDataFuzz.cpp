// libFuzzer entry for visualisation packet records ("viz-data" bodies are read from the audio
// side's replies); not part of the default build. It needs the framework library: build a tree
// with clang and the fuzzer's instrumentation, then link the entry against it, from the
// repository root:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEM_BUILD_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" && ninja -C build/fuzz zem
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/VizDataFuzz.cpp build/fuzz/libzem.a \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lpng -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -o /tmp/viz_data_fuzz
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
