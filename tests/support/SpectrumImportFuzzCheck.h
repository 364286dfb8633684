#pragma once

// The check behind the spectrum import's fuzz loop and its libFuzzer entry: the same bytes as a
// CSV table and as a spectrum file, each through its reader, which either stores a spectrum that
// loads or fails with an error and stores nothing. No test framework here.
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem_test {

inline bool writeImportBytes(const std::string& path, const std::uint8_t* data, std::size_t size)
{
	std::FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
	return std::fclose(file) == 0 && written;
}

inline std::vector<std::uint8_t> slotBytes(zem::CUIParam* slot)
{
	const zem::CBuffer<std::uint8_t>* item = slot != nullptr ? slot->getDataItem(0) : nullptr;
	if (item == nullptr || item->size() == 0)
		return {};
	return std::vector<std::uint8_t>(item->data(), item->data() + item->size());
}

// One reader's outcome: false when it stored something that does not load, or changed the slot
// while failing. slot may be null (nothing is stored then).
inline bool checkSpectrumImportOutcome(zem::CErrorChain* error, zem::CUIParam* slot, const std::vector<std::uint8_t>& before)
{
	const std::vector<std::uint8_t> after = slotBytes(slot);
	if (error != nullptr)
	{
		zem::CErrorChain::release(error);
		return after == before;
	}
	if (slot == nullptr)
		return true;
	zem::CBuffer<std::uint8_t> bytes;
	bytes.resize(static_cast<int>(after.size()));
	for (std::size_t i = 0; i < after.size(); ++i)
		bytes.data()[i] = after[i];
	zem::CSpectrumData data;
	zem::CErrorChain* loadError = data.loadFromMemory(bytes);
	const bool loads = loadError == nullptr;
	zem::CErrorChain::release(loadError);
	return loads && data.binCount >= 0;
}

// folder: an existing folder ending in '/'; slot: the UI parameter the readers store into, or null.
inline bool checkSpectrumImportBytes(const std::uint8_t* data, std::size_t size, const std::string& folder, zem::CUIParam* slot)
{
	const std::string csv = folder + "fuzz.csv";
	const std::string file = folder + "fuzz.aspc";
	if (!writeImportBytes(csv, data, size) || !writeImportBytes(file, data, size))
		return false;
	std::vector<std::uint8_t> before = slotBytes(slot);
	if (!checkSpectrumImportOutcome(zem::CSpectrum::readFromCSVFile(nullptr, zem::CString(csv.c_str()), slot, 0), slot, before))
		return false;
	before = slotBytes(slot);
	return checkSpectrumImportOutcome(
		zem::CSpectrum::readFromDataSetFile(nullptr, zem::CString(file.c_str()), slot, 0), slot, before);
}

} // namespace zem_test
