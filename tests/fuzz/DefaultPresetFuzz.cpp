// libFuzzer entry for the stored default preset the editor's plug-in control reads (one preset
// record); not part of the default build. It links against the library: build a tree with
// clang and the fuzzer's instrumentation, then the entry, from the repository root:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEM_BUILD_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" && ninja -C build/fuzz kesp_plugin_core
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/DefaultPresetFuzz.cpp build/fuzz/KespCompressor/libkesp_plugin_core.a build/fuzz/libzem.a \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lpng -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -o /tmp/default_preset_fuzz
//   /tmp/default_preset_fuzz -max_total_time=60
#include "support/DefaultPresetFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::defaultPresetReadIsSound(data, size))
		std::abort();
	return 0;
}
