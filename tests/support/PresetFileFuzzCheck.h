#pragma once

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CPresetFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

template <typename Record>
zem::CBuffer<std::uint8_t> presetFileRecordBytes(const Record& record)
{
	zem::CWriteSeqBuffer out;
	zem::CErrorChain::release(record.save(out));
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return bytes;
}

template <typename Record>
bool samePresetFileRecords(const Record& a, const Record& b)
{
	const zem::CBuffer<std::uint8_t> left = presetFileRecordBytes(a);
	const zem::CBuffer<std::uint8_t> right = presetFileRecordBytes(b);
	return left.size() == right.size() && (left.size() == 0 || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(left.size())) == 0);
}

// Reads the bytes as a file over a held record. Sound: a failure gives a message and leaves the
// held record as it was; a success gives a record that, written as a file, reads back the same.
template <typename Record>
bool presetFileReadIsSound(const std::uint8_t* data, std::size_t size, const Record& held,
	zem::CErrorChain* (*read)(zem::CInputStream&, Record&))
{
	Record record = held;
	zem::CMemoryReader reader(data, static_cast<std::int32_t>(size));
	if (zem::CErrorChain* error = read(reader, record))
	{
		const bool sound = error->lineCount() > 0 && !error->line(0).isEmpty() && samePresetFileRecords(record, held);
		zem::CErrorChain::release(error);
		return sound;
	}
	zem::CWriteSeqBuffer file;
	if (zem::CErrorChain* error = file.writeCompressedData(presetFileRecordBytes(record), Record::kChunkId))
	{
		zem::CErrorChain::release(error);
		return false;
	}
	zem::CBuffer<std::uint8_t> bytes;
	file.takeData(bytes);
	Record again;
	zem::CMemoryReader rereader(bytes.data(), bytes.size());
	zem::CErrorChain* reread = read(rereader, again);
	const bool sound = reread == nullptr && samePresetFileRecords(again, record);
	zem::CErrorChain::release(reread);
	return sound;
}

// The same bytes as a preset file and as a bank file.
inline bool presetFilesReadSoundly(const std::uint8_t* data, std::size_t size)
{
	zem::CAudioPreset preset;
	preset.name = "zz99:Held";
	zem::CBuffer<std::uint8_t>& value = preset.values.findOrInsert(zem::CString("threshold"))->value;
	value.resize(12);
	std::memset(value.data(), 7, 12);
	zem::CAudioPresetBank bank;
	bank.name = "Held";
	bank.presets.add(preset);
	return presetFileReadIsSound(data, size, preset, &zem::CPresetFile::readPreset)
		&& presetFileReadIsSound(data, size, bank, &zem::CPresetFile::readBank);
}

} // namespace zem_test
