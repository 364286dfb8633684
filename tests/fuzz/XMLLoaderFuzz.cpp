// libFuzzer entry for the compiled-XML loader and run-time templates; not part of the default
// build. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/XMLLoaderFuzz.cpp Core/*.cpp Platform/*.cpp -lz -lX11 -lpthread -o /tmp/xml_fuzz
//   /tmp/xml_fuzz -max_total_time=60 build/dev/tests/zemxml/Core/data
// The input is the whole compiled resource; a compiled test tree makes a good seed.
#include "support/XMLLoaderFuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	zem_test::loadCompiledXMLBytes(data, size);
	return 0;
}
