// libFuzzer entry for the instance state a host hands back (preset or bank block, with or
// without the 16-byte header) loaded into a whole engine of several programs; not part of the
// default build. The first input byte chooses the form (bit 0: bank, bit 1: header, bit 2: the
// rest is the inflated record, compressed by the entry, so that mutations pass zlib's checksum
// and reach the record's readers). Build a tree first (for the generated resources), then build
// and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     -Ibuild/dev/KespCompressor/generated tests/fuzz/EngineStateFuzz.cpp tools/zemxmlc/CXmlCompiler.cpp \
//     build/dev/KespCompressor/libkesp_plugin_core.a build/dev/KespCompressor/libkesp_creator_tables.a \
//     tools/zemxmlc/CByteWriter.cpp build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f -lz -lX11 \
//     -lXext -lXfixes -lXrandr -lXi -lpugixml -lpthread \
//     -lgtest -o /tmp/engine_state_fuzz
//   /tmp/engine_state_fuzz -max_total_time=60
#include "support/EngineStateFuzzCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static zem_test::CEngineStateFuzzCheck check;
	const std::string problem = check.check(data, size);
	if (!problem.empty())
	{
		std::fprintf(stderr, "%s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
