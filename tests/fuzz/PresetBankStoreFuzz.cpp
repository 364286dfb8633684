// libFuzzer entry for the user's preset bank store ("alst": a bank count, then bank records) that
// the preset manager reads from application data; not part of the default build. Build it as
// PresetListFuzz.cpp says, with this file as the entry:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/PresetBankStoreFuzz.cpp build/fuzz/KespCompressor/libkesp_plugin_core.a build/fuzz/libzem.a \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lpng -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -o /tmp/bank_store_fuzz
//   /tmp/bank_store_fuzz -max_total_time=60
#include "support/PresetBankStoreFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::bankStoreLoadIsSound(data, size))
		std::abort();
	return 0;
}
