// libFuzzer entry for the spectrum data set ("aspc" payloads of reference spectra and spectrum
// files) read through CDataSet::loadFromMemory; not part of the default build. Build and run by
// hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/SpectrumDataFuzz.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f \
//     -lz -lX11 -lXext -o /tmp/spectrumdata_fuzz
//   /tmp/spectrumdata_fuzz -max_total_time=60
#include "support/SpectrumDataFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem_test::checkSpectrumDataBytes(data, size))
		std::abort();
	return 0;
}
