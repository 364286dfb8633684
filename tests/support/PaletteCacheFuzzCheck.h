#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

// Reads the bytes as a palette cache into a palette that already holds one computed record.
// Sound: a failure comes with a message and leaves the records exactly as they were; a success
// writes back a cache that reads again.
inline bool paletteCacheReadIsSound(const std::uint8_t* data, std::size_t size)
{
	auto* palette = zem::zemNew<zem::CDynamicPalette>();
	palette->getOrCreateRecord(zem::CString("Panel"), 1, true)->update(0x454545, -1, -1, 0.0, 0.5, 1.0, 6.0);
	zem::CBuffer<std::uint8_t> before;
	bool sound = palette->writeCache(before) == nullptr;
	zem::CMemoryReader reader(data, static_cast<std::int32_t>(size > (1u << 24) ? (1u << 24) : size));
	zem::CErrorChain* error = palette->readCache(reader);
	zem::CBuffer<std::uint8_t> after;
	sound = sound && palette->writeCache(after) == nullptr;
	if (error != nullptr)
	{
		sound = sound && error->lineCount() > 0 && !error->line(0).isEmpty();
		sound = sound && after.size() == before.size() &&
			std::memcmp(after.data(), before.data(), static_cast<std::size_t>(before.size())) == 0;
		zem::CErrorChain::release(error);
	}
	else
	{
		auto* again = zem::zemNew<zem::CDynamicPalette>();
		zem::CMemoryReader rereader(after.data(), static_cast<std::int32_t>(after.size()));
		zem::CErrorChain* reread = again->readCache(rereader);
		sound = sound && reread == nullptr && again->getRecords().count() == palette->getRecords().count();
		zem::CErrorChain::release(reread);
		zem::zemDelete(again);
	}
	zem::zemDelete(palette);
	return sound;
}

} // namespace zem_test
