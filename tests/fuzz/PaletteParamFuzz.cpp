// libFuzzer entry for the palette parameter record (version, then entries of a name, three
// doubles and three tones, ended by an empty name); not part of the default build. Build it like
// PaletteCacheFuzz.cpp, with this file instead.
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "UI/CDynamicPalette.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	zem::CMemoryReader reader(data, static_cast<std::int32_t>(size > (1u << 24) ? (1u << 24) : size));
	std::uint32_t version = 0;
	std::vector<zem::CPaletteParamEntry> entries;
	zem::CErrorChain* error = zem::CDynamicPalette::readParamRecord(reader, &version, entries);
	// A failure holds a message and keeps no entry; a success holds finite values only.
	if (error != nullptr && (error->lineCount() == 0 || !entries.empty()))
		std::abort();
	for (const auto& entry : entries)
		if (!std::isfinite(entry.brightness) || !std::isfinite(entry.contrast) || !std::isfinite(entry.opacity))
			std::abort();
	zem::CErrorChain::release(error);
	return 0;
}
