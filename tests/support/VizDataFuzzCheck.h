#pragma once

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CZemMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zem_test {

// A scope read is sound when every grid lies inside its cells (a view reads them whole).
inline bool scopeGridsLieInside(const zem::CAudioVizData* packet)
{
	const auto* scope = dynamic_cast<const zem::CAudioVizDataVScope*>(packet);
	if (scope == nullptr)
		return true;
	if (scope->grids.size() != scope->gridSizes.size())
		return false;
	// Addresses as numbers: a wild grid points outside any array.
	const auto first = reinterpret_cast<std::uintptr_t>(scope->cells.data());
	const std::uintptr_t end = first + sizeof(std::uint32_t) * static_cast<std::size_t>(scope->cells.size());
	for (std::int32_t i = 0; i < scope->gridSizes.size(); ++i)
	{
		const std::int64_t size = scope->gridSizes[i];
		const auto at = reinterpret_cast<std::uintptr_t>(scope->grids[i]);
		if (size < 0 || at < first || at > end || static_cast<std::uint64_t>(size * size) > (end - at) / sizeof(std::uint32_t))
			return false;
	}
	return true;
}

// Reads packet records from the bytes as the editor's hub does, until the bytes end or a read
// fails. False when a failed read replaced or damaged the packet the destination held, or a
// scope was accepted with grids outside its cells.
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
		if (!scopeGridsLieInside(destination))
		{
			sound = false;
			break;
		}
	}
	zem::CAudioVizData::release(destination);
	return sound;
}

} // namespace zem_test
