#pragma once

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CZemMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zem_test {

// Reads packet records from the bytes as the editor's hub does, until the bytes end or a read
// fails. False when a failed read replaced or damaged the packet the destination held.
inline bool vizDataReadIsSound(const std::uint8_t* data, std::size_t size)
{
	auto* held = zem::zemNew<zem::CAudioVizDataMeter>();
	held->level = 0.25;
	zem::CAudioVizData* destination = held;
	zem::CMemoryReader reader(data, static_cast<std::int32_t>(size));
	bool sound = true;
	bool holdsFirst = true;
	for (int records = 0; records < 64; ++records)
	{
		std::int64_t left = 0;
		if (!reader.bytesLeft(&left) || left == 0)
			break;
		zem::CAudioVizData* before = destination;
		if (zem::CErrorChain* error = zem::readVizDataPacket(reader, destination))
		{
			zem::CErrorChain::release(error);
			sound = destination == before
				&& (!holdsFirst || (held->type == zem::CAudioVizData::kMeter && held->level == 0.25));
			break;
		}
		holdsFirst = false;
	}
	zem::CAudioVizData::release(destination);
	return sound;
}

} // namespace zem_test
