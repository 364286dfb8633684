#pragma once

// The check behind the curve surface's CSV fuzz loop and its libFuzzer entry: the bytes as a CSV
// file read into a table and taken as entries of both layouts. Each either loads within the caps
// (entries in the layout's frequency range, finite numbers, no more than the limit) or fails with
// an error. No test framework here.
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CCSVTable.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zem_test {

inline bool writeCSVFuzzBytes(const std::string& path, const std::uint8_t* data, std::size_t size)
{
	std::FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
	return std::fclose(file) == 0 && written;
}

inline bool checkCSVEntries(const zem::CPtrList<zem::CControlSurfaceEvents::CCSVEntry>& entries, std::int32_t format, std::int32_t limit)
{
	if (entries.count() > limit)
		return false;
	const double high = format == zem::CControlSurfaceEvents::kCSVFormatXY ? 20000.0 : 96000.0;
	double previous = 0.0;
	for (const zem::CControlSurfaceEvents::CCSVEntry* entry : entries)
	{
		if (!(entry->frequency >= 20.0 && entry->frequency <= high) || entry->frequency < previous)
			return false;
		if (!std::isfinite(entry->gain) || !std::isfinite(entry->bandwidth) || !std::isfinite(entry->dynamics))
			return false;
		previous = entry->frequency;
	}
	return true;
}

// folder: an existing folder ending in '/'.
inline bool checkControlSurfaceCSVBytes(const std::uint8_t* data, std::size_t size, const std::string& folder)
{
	const std::string path = folder + "fuzz.csv";
	if (!writeCSVFuzzBytes(path, data, size))
		return false;
	for (std::int32_t format : {zem::CControlSurfaceEvents::kCSVFormatXY, zem::CControlSurfaceEvents::kCSVFormatBands})
	{
		zem::CCSVTable table;
		if (zem::CErrorChain* error = table.load(zem::CString(path.c_str())))
		{
			zem::CErrorChain::release(error);
			continue;
		}
		const std::int32_t limit = format == zem::CControlSurfaceEvents::kCSVFormatXY ? 999 : 32;
		zem::CPtrList<zem::CControlSurfaceEvents::CCSVEntry> entries;
		zem::CControlSurfaceEvents::collectCSVEntries(table, format, 0.0, limit, entries);
		if (!checkCSVEntries(entries, format, limit))
			return false;
	}
	return true;
}

} // namespace zem_test
