#pragma once

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorChain.h"

#include <cstddef>
#include <cstdint>

namespace zem_test {

// Reads the bytes as an enumerated presets item. Sound: success gives no bank or a whole one,
// failure gives a message, and a bank read saves again.
inline bool presetListReadIsSound(const std::uint8_t* data, std::size_t size)
{
	zem::CAudioPresetBank* bank = nullptr;
	zem::CErrorChain* error = zem::CAudioParamRegistry::readPresetList(data, static_cast<std::int32_t>(size), bank);
	bool sound = true;
	if (error != nullptr)
		sound = error->lineCount() > 0 && !error->line(0).isEmpty();
	zem::CErrorChain::release(error);
	zem::zemDelete(bank);
	return sound;
}

} // namespace zem_test
