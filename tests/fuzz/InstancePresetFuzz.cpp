// libFuzzer entry for preset and bank records activated in a whole instance of the plug-in's
// parameters (its real definitions, factory bank and preset lists); not part of the default
// build. The first input byte chooses a preset record (even) or a bank record (odd). Build a
// tree first (for the generated resources), then build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     -Ibuild/dev/KespCompressor/generated tests/fuzz/InstancePresetFuzz.cpp \
//     build/dev/KespCompressor/libkesp_plugin_core.a build/dev/KespCompressor/libkesp_creator_tables.a \
//     build/dev/libzem.a -lfftw3_threads -lfftw3f_threads -lfftw3 -lfftw3f -lz -lX11 -lXext -lpthread \
//     -lgtest -o /tmp/instance_preset_fuzz
//   /tmp/instance_preset_fuzz -max_total_time=60
// (libzem.a of a build made with clang and -fsanitize=address,undefined reports inside the library too.)
#include "support/InstancePresetFuzzCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static zem_test::CEmptyAppData appData;
	static zem_test::CConverterTree tree;
	static zem_test::CInstancePresetFuzzCheck check;
	const std::string problem = check.check(data, size);
	if (!problem.empty())
	{
		std::fprintf(stderr, "%s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
