#include "UI/CPresetBankStore.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("UI/CPresetBankStore");

namespace {

// The smallest bank record: an empty name and a preset count.
constexpr std::int64_t kMinBankBytes = 8;

} // namespace

const std::uint32_t CPresetBankStore::kTypeCode = typeCode("alst");
const char* const CPresetBankStore::kUnreadableSuffix = "-unreadable";

void CPresetBankStore::setLocation(CAppData* scope, const CString& key)
{
	m_scope = scope;
	m_key = key;
	m_hasUnreadable = false;
	m_unreadable.resize(0);
}

CErrorChain* CPresetBankStore::load(bool reload)
{
	if (!hasLocation())
		return nullptr;
	CBuffer<std::uint8_t> bytes;
	m_scope->readData(m_key, bytes, kTypeCode, reload);
	if (bytes.size() == 0)
		return nullptr;
	if (CErrorChain* error = loadFrom(bytes.data(), bytes.size()))
	{
		keepUnreadable(bytes);
		return ZEM_ERROR(error, "@zemstr_CPresetBankStore_load_Unreadable The preset banks '%1' cannot be read; the banks held are kept.", m_key);
	}
	// Readable again: whoever wrote over the damaged bytes had them to copy aside.
	m_hasUnreadable = false;
	m_unreadable.resize(0);
	return nullptr;
}

CErrorChain* CPresetBankStore::loadFrom(const std::uint8_t* data, std::int32_t size)
{
	CPtrList<CAudioPresetBank> loaded;
	if (CErrorChain* error = readBanks(data, size, loaded))
		return ZEM_PASS_UP(error);
	banks = std::move(loaded);
	++m_generation;
	return nullptr;
}

CErrorChain* CPresetBankStore::save(const void* sender)
{
	if (!hasLocation())
		return nullptr;
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = serialise(buffer))
		return ZEM_ERROR(error, "@zemstr_CPresetBankStore_save_NotWritten The preset banks '%1' were not written.", m_key);
	CBuffer<std::uint8_t> bytes;
	buffer.takeData(bytes);
	copyUnreadableAside(sender);
	++m_generation;
	m_scope->writeData(m_key, bytes, sender, kTypeCode);
	return nullptr;
}

CErrorChain* CPresetBankStore::readBanks(const std::uint8_t* data, std::int32_t size, CPtrList<CAudioPresetBank>& banks)
{
	banks.clear();
	CMemoryReader reader(data, size);
	std::int32_t count = 0;
	if (CErrorChain* error = reader.read(&count, 4))
		return ZEM_PASS_UP(error);
	std::int64_t left = 0;
	if (count < 0 || (reader.bytesLeft(&left) && count * kMinBankBytes > left))
		return ZEM_ERROR(nullptr, "@zemstr_CPresetBankStore_readBanks_BadCount The bank list claims %1 banks in %2 bytes.",
			CString::fromInt(count), CString::fromInt64(left));
	for (std::int32_t i = 0; i < count; ++i)
	{
		if (CErrorChain* error = banks.addNew()->load(reader))
		{
			banks.clear();
			return ZEM_ERROR(error, "@zemstr_CPresetBankStore_readBanks_Bank Bank %1 of %2 cannot be read.",
				CString::fromInt(i + 1), CString::fromInt(count));
		}
	}
	// Bytes after the last bank mean a count that says less than the list holds: taken as it
	// stands, the next save would write the shorter list over the banks it left out.
	if (!reader.bytesLeft(&left) || left != 0)
	{
		banks.clear();
		return ZEM_ERROR(nullptr, "@zemstr_CPresetBankStore_readBanks_BytesOver The bank list claims %1 banks but %2 bytes follow the last.",
			CString::fromInt(count), CString::fromInt64(left));
	}
	return nullptr;
}

CErrorChain* CPresetBankStore::serialise(COutputStream& stream) const
{
	const std::int32_t count = banks.count();
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	for (const CAudioPresetBank* bank : banks)
	{
		if (CErrorChain* error = saveBank(*bank, stream))
			return ZEM_ERROR(error, "@zemstr_CPresetBankStore_serialise_Bank The bank '%1' cannot be written.", bank->name);
	}
	return nullptr;
}

CErrorChain* CPresetBankStore::saveBank(const CAudioPresetBank& bank, COutputStream& stream) const
{
	return ZEM_PASS_UP(bank.save(stream));
}

// Only the first unreadable item is kept: a later failure reads the same bytes again until
// something is written over them.
void CPresetBankStore::keepUnreadable(const CBuffer<std::uint8_t>& bytes)
{
	if (m_hasUnreadable)
		return;
	m_unreadable = bytes;
	m_hasUnreadable = true;
}

void CPresetBankStore::copyUnreadableAside(const void* sender)
{
	if (!m_hasUnreadable)
		return;
	m_scope->writeData(m_key + kUnreadableSuffix, m_unreadable, sender, kTypeCode);
	m_hasUnreadable = false;
	m_unreadable.resize(0);
}

} // namespace zem
