// libFuzzer entry for the parameter value readers (storage data set, value block message, item
// data set); not part of the default build. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/ParamStorageFuzz.cpp Core/*.cpp Audio/CAudioParam*.cpp Audio/CAudioPreset*.cpp Audio/Converters/*.cpp Audio/CFFTKit.cpp \
//     Platform/*.cpp -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lz -lX11 -lpthread \
//     -o /tmp/param_storage_fuzz
//   /tmp/param_storage_fuzz -max_total_time=60
// The first byte picks a real or a string storage; the rest is the data.
#include "support/ParamStorageFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 1)
		return 0;
	if (!zem_test::checkParamStorageBytes(data + 1, size - 1, (data[0] & 1) != 0))
		std::abort();
	return 0;
}
