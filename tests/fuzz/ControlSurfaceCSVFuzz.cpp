// libFuzzer entry for the curve surface's CSV loader: the input as a CSV file of both layouts (xy
// pairs and band list); not part of the default build. Build and run by hand from the
// repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/ControlSurfaceCSVFuzz.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f \
//     -lz -lX11 -lXext -o /tmp/surfacecsv_fuzz
//   /tmp/surfacecsv_fuzz -max_total_time=60
#include "support/ControlSurfaceCSVFuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const std::string folder = [] {
		char pattern[] = "/tmp/zem_surface_csv_fuzz_XXXXXX";
		const char* made = mkdtemp(pattern);
		return made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
	}();
	if (!zem_test::checkControlSurfaceCSVBytes(data, size, folder))
		std::abort();
	return 0;
}
