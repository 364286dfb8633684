// libFuzzer entry for the dropped-file list reader; not part of the default build. Build and
// run by hand from the repository root after a plain build (build/dev):
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/UriListFuzz.cpp build/dev/libzem.a -lz -lX11 -lXext -lpthread -o /tmp/urilist_fuzz
//   /tmp/urilist_fuzz -max_total_time=60
#include "support/UriListFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (!zem::test::checkUriListBytes(data, size))
		std::abort();
	return 0;
}
