// libFuzzer entry for the spectrum import's readers: the input as a CSV spectrum table and as a
// spectrum file ("aspc" compressed block); not part of the default build. Build and run by hand
// from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/SpectrumImportFuzz.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f \
//     -lz -lX11 -lXext -o /tmp/spectrumimport_fuzz
//   /tmp/spectrumimport_fuzz -max_total_time=60
#include "support/SpectrumImportFuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const std::string folder = [] {
		char pattern[] = "/tmp/zem_spectrum_fuzz_XXXXXX";
		const char* made = mkdtemp(pattern);
		return made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
	}();
	if (!zem_test::checkSpectrumImportBytes(data, size, folder, nullptr))
		std::abort();
	return 0;
}
