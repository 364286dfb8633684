#pragma once

#include "Audio/CAudioCCTable.h"
#include "Core/CErrorChain.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

// Loads the bytes as a "ccmap" record into a table of its own. Sound: a failure comes with a
// message, and what was read names at most the 128 controllers.
inline bool ccTableLoadIsSound(const std::uint8_t* data, std::size_t size)
{
	zem::CBuffer<std::uint8_t> record;
	record.resize(static_cast<int>(size > 1 << 20 ? 1 << 20 : size));
	if (record.size() > 0)
		std::memcpy(record.data(), data, static_cast<std::size_t>(record.size()));
	auto* table = zem::zemNew<zem::CAudioCCTable>();
	zem::CErrorChain* error = table->load(record);
	bool sound = error == nullptr || (error->lineCount() > 0 && !error->line(0).isEmpty());
	sound = sound && table->assignedCount() <= zem::CAudioCCTable::kControllerCount;
	zem::CErrorChain::release(error);
	zem::zemDelete(table);
	return sound;
}

} // namespace zem_test
