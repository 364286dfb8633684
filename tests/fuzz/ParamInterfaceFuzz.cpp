// libFuzzer entry for the commands an editor sends to the interface base (a command name, then
// its arguments); not part of the default build. It needs the whole library: build a tree with
// clang and the fuzzer's instrumentation, then link the entry against it, from the repository root:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEM_BUILD_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" && ninja -C build/fuzz kesp_plugin_core
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/ParamInterfaceFuzz.cpp build/fuzz/KespCompressor/libkesp_plugin_core.a \
//     build/fuzz/KespCompressor/libkesp_creator_tables.a build/fuzz/libzem.a \
//     -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lpng -lz -lX11 -lXext -lXfixes -lXrandr -lXi -lpthread -o /tmp/interface_fuzz
//   /tmp/interface_fuzz -max_total_time=60
// Good seeds are messages such as "change-param" or "listen-param" written by the client.
#include "support/ParamInterfaceFuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Inputs one instance runs before it is built anew: what earlier commands left (grown groups,
// listeners, undo steps) never makes a later input slow or large.
constexpr int kInputsPerInstance = 1000;

std::unique_ptr<zem_test::CParamInterfaceInstance> instance;

// At exit, before the library's statics that the instance made go (their destructors were
// registered before this handler): the instance is released as a host releases its instances.
void releaseInstance()
{
	instance.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static int inputs = 0;
	if (instance == nullptr || inputs == kInputsPerInstance)
	{
		instance.reset();
		instance = std::make_unique<zem_test::CParamInterfaceInstance>();
		inputs = 0;
		static const bool releasesAtExit = std::atexit(releaseInstance) == 0;
		(void)releasesAtExit;
	}
	++inputs;
	if (!instance->isComplete() || !zem_test::interfaceCommandIsSound(*instance, data, size))
		std::abort();
	return 0;
}
