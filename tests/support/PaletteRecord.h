#pragma once

// Palette parameter records for the tests: built entry by entry, and read back as names.
#include "Core/CMemoryReader.h"
#include "UI/CDynamicPalette.h"
#include "support/ErrorText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zem_test {

struct CPaletteRecord
{
	explicit CPaletteRecord(std::uint32_t version = 1) { put(&version, 4); }
	CPaletteRecord& entry(const std::string& name, double brightness, double contrast, double opacity, std::int32_t tone)
	{
		const auto length = static_cast<std::uint32_t>(name.size());
		put(&length, 4);
		put(name.data(), name.size());
		const double numbers[3] = {brightness, contrast, opacity};
		const std::int32_t tones[3] = {tone, -1, -1};
		put(numbers, sizeof numbers);
		put(tones, sizeof tones);
		return *this;
	}
	std::vector<std::uint8_t> end()
	{
		const std::uint32_t zero = 0;
		put(&zero, 4);
		return bytes;
	}
	void put(const void* data, std::size_t size)
	{
		const auto* first = static_cast<const std::uint8_t*>(data);
		for (std::size_t i = 0; i < size; ++i)
			bytes.push_back(first[i]);
	}
	std::vector<std::uint8_t> bytes;
};

// The entry names of a record, or one "error" name when it does not read.
inline std::vector<std::string> paletteRecordNames(const std::vector<std::uint8_t>& bytes)
{
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	std::uint32_t version = 0;
	std::vector<zem::CPaletteParamEntry> entries;
	if (zem::CErrorChain* error = zem::CDynamicPalette::readParamRecord(reader, &version, entries))
	{
		zem::CErrorChain::release(error);
		return {"error"};
	}
	std::vector<std::string> names;
	for (const auto& entry : entries)
		names.push_back(text(entry.name));
	return names;
}

} // namespace zem_test
