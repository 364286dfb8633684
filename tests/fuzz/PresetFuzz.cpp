// libFuzzer entry for the preset and bank records and the parameter description data set; not
// part of the default build. Build and run by hand from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -mcx16 -I. -Itests \
//     tests/fuzz/PresetFuzz.cpp Core/*.cpp Audio/CAudioParam*.cpp Audio/CAudioPreset*.cpp Audio/Converters/*.cpp \
//     Audio/CFFTKit.cpp Platform/*.cpp -lfftw3 -lfftw3_threads -lfftw3f -lfftw3f_threads -lz -lX11 -lpthread \
//     -o /tmp/preset_fuzz
//   /tmp/preset_fuzz -max_total_time=60
// The same bytes go to all three readers; a failed load must leave the target as it was.
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const auto count = static_cast<std::int32_t>(size);
	zem::CAudioPreset preset;
	preset.name = "keep";
	zem::CMemoryReader presetReader(data, count);
	if (zem::CErrorChain* error = preset.load(presetReader))
	{
		zem::CErrorChain::release(error);
		if (!preset.name.equals("keep") || !preset.values.isEmpty())
			std::abort();
	}
	zem::CAudioPresetBank bank;
	bank.presets.addNew()->name = "keep";
	zem::CMemoryReader bankReader(data, count);
	if (zem::CErrorChain* error = bank.load(bankReader))
	{
		zem::CErrorChain::release(error);
		if (bank.presets.count() != 1 || !bank.presets[0]->name.equals("keep"))
			std::abort();
	}
	zem::CAudioParamInfo* info = nullptr;
	zem::CMemoryReader infoReader(data, count);
	zem::CErrorChain* error = zem::loadAudioParamInfo(info, infoReader);
	if ((error == nullptr) != (info != nullptr))
		std::abort();
	zem::CErrorChain::release(error);
	zem::zemDelete(info);
	return 0;
}
