// The instance state the host saves and restores: the master registry's current preset or its
// whole bank as one compressed block.
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioWrapperState");

namespace {

std::uint32_t stateBlockId(bool preset)
{
	return preset ? CAudioPreset::kChunkId : CAudioPresetBank::kChunkId;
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
	writer.takeData(record);
	return nullptr;
}

// The whole block is inflated and checked before the registry sees it, and the registry decodes
// the record into a scratch copy before applying it: a damaged state changes nothing.
CErrorChain* CAudioWrapper::applyState(CInputStream& stream, bool preset)
{
	if (CErrorChain* error = requireRegistry())
		return ZEM_PASS_UP(error);
	CBuffer<std::uint8_t> record;
	if (CErrorChain* error = stream.readCompressedData(record, stateBlockId(preset)))
		return ZEM_PASS_UP(error);
	CMemoryReader reader(record.data(), record.size());
	CErrorChain* error = preset ? m_masterRegistry->activatePreset(reader, true, -1)
								: m_masterRegistry->activateBank(reader, true);
	if (error != nullptr)
		return ZEM_PASS_UP(error);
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
