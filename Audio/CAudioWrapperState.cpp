// The instance state the host saves and restores: the master registry's current preset or its
// whole bank as one compressed block, its record followed by the selected program and, after a
// preset, the program bank ("Session Bank": its name and every program).
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CErrorChain.h"
#include "Core/CInflatingReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioWrapperState");

namespace {

// After the preset or bank in the inflated record: this tag and the selected program. Readers
// of the record stop after the preset or bank, so states written before it was added load as
// they did (without it the program stays as it is), and so do older readers of newer states.
constexpr std::uint32_t kProgramTag = typeCode("zprg");
// After the selected program of a preset's record: this tag and the program bank's record, so
// that the programs the host lists (renamed, or filled with other presets) come back with the
// state. The preset before it stays the current program's whole state: readers that stop before
// it restore what they did.
constexpr std::uint32_t kBankTag = typeCode("zbnk");

std::uint32_t stateBlockId(bool preset)
{
	return preset ? CAudioPreset::kChunkId : CAudioPresetBank::kChunkId;
}

CErrorChain* emptyPresetError()
{
	return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_state_NoValues The state holds no parameter values.");
}

// What one program of a state's bank may take. A program the instance captures is far below its
// share of the record limit; the bank keeps every other program as it came, while the current one
// is captured anew (in a preset's record twice: the preset and its place in the bank). Programs
// no larger than this keep any record the instance saves within the limit its restore applies:
// larger ones can only come from elsewhere.
constexpr std::int64_t kMaxProgramRecordBytes = CAudioWrapper::kMaxStateRecordBytes - 256;

CErrorChain* checkProgramSizes(const CAudioPresetBank& programs)
{
	for (std::int32_t i = 0; i < programs.presets.count(); ++i)
	{
		CWriteSeqBuffer writer;
		CErrorChain* error = programs.presets[i]->save(writer);
		if (error == nullptr && writer.getSize() <= kMaxProgramRecordBytes)
			continue;
		CErrorChain::release(error);
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioWrapper_state_LargeProgram Program %1 of the state takes more than the %2 bytes a program may.",
			CString::fromInt(i), CString::fromInt64(kMaxProgramRecordBytes));
	}
	return nullptr;
}

} // namespace

CErrorChain* CAudioWrapper::requireRegistry() const
{
	if (m_masterRegistry == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_state_NoRegistry The instance has no parameter registry.");
	return nullptr;
}

CErrorChain* CAudioWrapper::captureState(bool preset, CBuffer<std::uint8_t>& record)
{
	if (CErrorChain* error = requireRegistry())
		return ZEM_PASS_UP(error);
	CWriteSeqBuffer writer;
	CErrorChain* error = preset ? m_masterRegistry->acquirePreset(false, -1, -1, writer)
								: m_masterRegistry->acquireBank(false, writer);
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	const std::int32_t trailer[2] = {static_cast<std::int32_t>(kProgramTag), m_masterRegistry->getCurrentProgram()};
	if (CErrorChain* error = writer.write(trailer, sizeof(trailer)))
		return ZEM_PASS_UP(error);
	if (preset)
	{
		const auto bankTag = static_cast<std::int32_t>(kBankTag);
		if (CErrorChain* error = writer.write(&bankTag, sizeof(bankTag)))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = m_masterRegistry->acquireBank(false, writer))
			return ZEM_PASS_UP(error);
	}
	writer.takeData(record);
	return nullptr;
}

// The record is decoded and checked before anything is applied: its structure, a value of a
// parameter in every program (values under names no parameter has are left out when a program is
// taken, so a program of only those would be an empty one), the program it names, a bank of no
// more programs than the instance has (and zlib's check value over the whole, once these are read). The registry then checks every value against
// its definition before it writes one: a damaged or crafted state changes nothing.
CErrorChain* CAudioWrapper::checkStateRecord(
	CInflatingReader& reader, bool preset, std::int32_t& program, CAudioPresetBank& programs)
{
	program = -1;
	programs.presets.clear();
	if (preset)
	{
		CAudioPreset probe;
		if (CErrorChain* error = probe.load(reader))
			return ZEM_PASS_UP(error);
		if (!m_masterRegistry->holdsParamValues(probe.values))
			return emptyPresetError();
	}
	else
	{
		CAudioPresetBank probe;
		if (CErrorChain* error = probe.load(reader, m_masterRegistry->getProgramCount()))
			return ZEM_PASS_UP(error);
		for (const CAudioPreset* each : probe.presets)
			if (!m_masterRegistry->holdsParamValues(each->values))
				return emptyPresetError();
		if (CErrorChain* error = checkProgramSizes(probe))
			return error;
	}
	std::int32_t trailer[2] = {};
	std::int64_t left = 0;
	if (!reader.bytesLeft(&left) || left < static_cast<std::int64_t>(sizeof(trailer)))
		return nullptr;
	if (CErrorChain* error = reader.read(trailer, sizeof(trailer)))
		return ZEM_PASS_UP(error);
	if (static_cast<std::uint32_t>(trailer[0]) != kProgramTag)
		return nullptr;
	if (trailer[1] < 0 || trailer[1] >= m_masterRegistry->getProgramCount())
		return ZEM_ERROR(nullptr, "@zemstr_CAudioWrapper_state_BadProgram The state names program %1, which does not exist.",
			CString::fromInt(trailer[1]));
	program = trailer[1];
	if (preset)
		takeStateBank(reader, programs);
	return nullptr;
}

// The program bank after a preset's selected program, when the record has one. A bank that does
// not load or fit is left out, logged: the preset before it restores the current program as it
// always did (a program the host's automation left at the end of a range may hold a value the
// check refuses).
void CAudioWrapper::takeStateBank(CInflatingReader& reader, CAudioPresetBank& programs)
{
	std::int64_t left = 0;
	if (!reader.bytesLeft(&left) || left < static_cast<std::int64_t>(sizeof(std::int32_t)))
		return;
	std::int32_t tag = 0;
	CErrorChain* error = reader.read(&tag, sizeof(tag));
	if (error == nullptr && static_cast<std::uint32_t>(tag) != kBankTag)
		return;
	// More programs than the instance has cannot come from it: refused before one is read (or
	// inflated), so that a crafted count costs nothing.
	if (error == nullptr)
		error = programs.load(reader, m_masterRegistry->getProgramCount());
	for (const CAudioPreset* each : programs.presets)
		if (error == nullptr && !m_masterRegistry->holdsParamValues(each->values))
			error = emptyPresetError();
	if (error == nullptr)
		error = checkProgramSizes(programs);
	if (error == nullptr)
		error = m_masterRegistry->checkBank(programs);
	if (error == nullptr)
		return;
	programs.presets.clear();
	CErrorChain::logAndRelease(ZEM_ERROR(error, "@zemstr_CAudioWrapper_state_BankLeftOut The programs of the state are left out."));
}

CErrorChain* CAudioWrapper::applyState(CInputStream& stream, bool preset)
{
	if (CErrorChain* error = requireRegistry())
		return ZEM_PASS_UP(error);
	// A preset's record carries the program bank too.
	const std::int32_t programs = m_masterRegistry->getProgramCount();
	const std::int32_t limit = kMaxStateRecordBytes * (preset ? programs + 1 : programs);
	CInflatingReader record;
	if (CErrorChain* error = record.open(stream, stateBlockId(preset), limit))
		return ZEM_PASS_UP(error);
	std::int32_t program = -1;
	CAudioPresetBank bank;
	if (CErrorChain* error = checkStateRecord(record, preset, program, bank))
		return ZEM_PASS_UP(error);
	// What the checks did not read (a bank refused by its count, data of a later version) is
	// inflated only to verify zlib's check value, never held: the record in memory is what they read.
	if (CErrorChain* error = record.finish())
		return ZEM_PASS_UP(error);
	// The program is selected first, without its stored values: the preset's name then goes to it
	// and the state's values follow (a bank applies that program's). Refused, everything stays.
	const std::int32_t previous = m_masterRegistry->getCurrentProgram();
	if (program >= 0)
		m_masterRegistry->restoreCurrentProgram(program, this);
	CMemoryReader reader(record.data(), record.inflatedBytes());
	CErrorChain* error = preset ? m_masterRegistry->activatePreset(reader, true, -1) : m_masterRegistry->activateBank(reader, true);
	if (error != nullptr)
	{
		m_masterRegistry->restoreCurrentProgram(previous, this);
		return ZEM_PASS_UP(error);
	}
	if (bank.presets.count() > 0)
		m_masterRegistry->restoreOtherPrograms(bank, this);
	// A restored state is no edit of the user's: undo starts from it, with nothing to take back
	// (a step of the load would return to whatever the instance held before, a fresh instance's
	// defaults when a session reopens).
	m_masterRegistry->clearUndoHistory();
	return nullptr;
}

CErrorChain* CAudioWrapper::savePresetState(COutputStream& stream)
{
	CBuffer<std::uint8_t> record;
	if (CErrorChain* error = captureState(true, record))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.writeCompressedData(record, CAudioPreset::kChunkId))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioWrapper::loadPresetState(CInputStream& stream)
{
	if (CErrorChain* error = applyState(stream, true))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CAudioWrapper::saveState(CBuffer<std::uint8_t>& bytes, bool preset, bool withHeader)
{
	CBuffer<std::uint8_t> record;
	if (CErrorChain* error = captureState(preset, record))
		return ZEM_PASS_UP(error);
	CWriteSeqBuffer writer;
	if (withHeader)
	{
		const std::uint8_t header[kStateHeaderBytes] = {};
		if (CErrorChain* error = writer.write(header, kStateHeaderBytes))
			return ZEM_PASS_UP(error);
	}
	if (CErrorChain* error = writer.writeCompressedData(record, stateBlockId(preset)))
		return ZEM_PASS_UP(error);
	writer.takeData(bytes);
	return nullptr;
}

// A header-only state (as hosts store for an instance that never saved) restores nothing.
CErrorChain* CAudioWrapper::loadState(const void* data, std::int32_t size, bool preset, bool withHeader)
{
	if (withHeader && size <= kStateHeaderBytes)
		return nullptr;
	CMemoryReader stream(data, size);
	if (withHeader)
		if (CErrorChain* error = stream.skip(kStateHeaderBytes))
			return ZEM_PASS_UP(error);
	if (CErrorChain* error = applyState(stream, preset))
		return ZEM_PASS_UP(error);
	return nullptr;
}

} // namespace zem
