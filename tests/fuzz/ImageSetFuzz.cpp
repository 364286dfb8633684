// libFuzzer entry for the reader of image-set files (".is") and the scaled copies and blits of what it
// loads; not part of the default build. The first input byte chooses the form: odd, the rest is
// a payload that is put into a sound file first (so the parser behind the compressed block is
// reached); even, the rest is the file itself. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/fuzz/ImageSetFuzz.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f \
//     -lz -lX11 -lXext -o /tmp/imageset_fuzz
//   /tmp/imageset_fuzz -max_total_time=60
// (libzem.a of a build made with clang and -fsanitize=address,undefined reports inside the library too.)
#include "support/ImageSetFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	if (!zem::test::checkImageSetBytes(data + 1, size - 1, false, (data[0] & 1) != 0))
		std::abort();
	return 0;
}
