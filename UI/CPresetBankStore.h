#pragma once

#include "Audio/CAudioPresetBank.h"
#include "Core/CBuffer.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAppData;
class CErrorChain;
class COutputStream;

// The user's preset banks kept under one application-data key as a bank list ("alst": an int32
// bank count, then the bank records), shared by every preset manager of the process. A store
// that fails to read never costs the user the banks already held, nor the stored bytes: they
// are copied aside before anything is written over them. Main thread.
class CPresetBankStore
{
public:
	static const std::uint32_t kTypeCode;
	// Appended to the key for the copy of an item that could not be read.
	static const char* const kUnreadableSuffix;

	virtual ~CPresetBankStore() = default;

	// A null scope or an empty key: no store, loads and saves do nothing.
	void setLocation(CAppData* scope, const CString& key);
	CAppData* getScope() const { return m_scope; }
	const CString& getKey() const { return m_key; }
	bool hasLocation() const { return m_scope != nullptr && !m_key.isEmpty(); }

	// The stored list replaces the banks only when all of it reads; on failure the banks stay,
	// the failure is returned and the bytes are remembered for the copy aside. Without a stored
	// item nothing changes. reload reads the file again instead of the scope's cache.
	[[nodiscard]] CErrorChain* load(bool reload);
	// Writes the banks under the key; the scope then tells every listener of the key, the
	// sender's own included. When a bank does not serialise nothing is written.
	[[nodiscard]] CErrorChain* save(const void* sender);

	// The bank list in data replaces the banks when all of it reads, else nothing changes.
	[[nodiscard]] CErrorChain* loadFrom(const std::uint8_t* data, std::int32_t size);
	// Reads a whole bank list into banks (cleared first): its count of banks and nothing after
	// the last. On failure banks is left empty.
	[[nodiscard]] static CErrorChain* readBanks(const std::uint8_t* data, std::int32_t size, CPtrList<CAudioPresetBank>& banks);
	// The bank count, then every bank; the first failure stops it.
	[[nodiscard]] CErrorChain* serialise(COutputStream& stream) const;

	// Counts the loads that replaced the banks and the saves (banks changed here): a user-bank
	// index taken earlier names the same bank for certain only while this has not moved.
	std::int64_t getGeneration() const { return m_generation; }
	bool hasUnreadableItem() const { return m_hasUnreadable; }

	CPtrList<CAudioPresetBank> banks;

protected:
	[[nodiscard]] virtual CErrorChain* saveBank(const CAudioPresetBank& bank, COutputStream& stream) const;

private:
	void keepUnreadable(const CBuffer<std::uint8_t>& bytes);
	void copyUnreadableAside(const void* sender);

	CAppData* m_scope = nullptr;
	CString m_key;
	std::int64_t m_generation = 0;
	bool m_hasUnreadable = false;
	CBuffer<std::uint8_t> m_unreadable;
};

} // namespace zem
