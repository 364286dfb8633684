#pragma once

#include "Core/CBuffer.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace zem {

// Per-user persistent storage of one scope: small named items, each a file named after its
// key holding one zlib block tagged with the caller's type code. Reads fall back from the
// primary to the secondary and tertiary folder and then to the embedded resource
// key prefix + key; writes go to the primary folder and then notify the key's listeners.
// Listeners subscribe by key name: the notifier's name argument is a `const CString*`.
class CErrorChain;

class CAppData : public CUpdateNotifier
{
public:
	struct CCachedItem
	{
		std::uint32_t typeCode = 0;
		CBuffer<std::uint8_t> data;
	};

	// folder and subfolder are relative and end in '/' (subfolder may be empty).
	CAppData(const CString& folder, const CString& subfolder, const CString& keyPrefix);
	~CAppData() override;

	// name points to the key's CString; null gives 0.
	std::int64_t getUpdateKey(const void* name) override;
	// A key seen for the first time gets the next number, from 1 on.
	std::int64_t getKeyId(const CString& key);

	// The item's bytes, or empty when it is found nowhere or has another type code. A stored
	// file that does not decode (damaged, or a block of another type) reads as a missing one:
	// the cached bytes, else the embedded default; the log names it once. reload reads the
	// stored item again instead of the cached bytes.
	void readData(const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode, bool reload);
	// Replaces the stored item; once it is safely in place, notifies the key's listeners with
	// sender, after the scope's lock is released.
	void writeData(const CString& key, const CBuffer<std::uint8_t>& data, const void* sender, std::uint32_t typeCode);

	// A reader found the bytes readData gave for key undecodable: logged once with the reason
	// (the chain is released), and the cached bytes dropped. The reader then goes on as without
	// the item (readEmbeddedDefault).
	void reportDamaged(const CString& key, CErrorChain* reason);

	// Computes the three folder paths; true when there is a primary one.
	bool prepareFolders();

	// Keys become file names: empty keys, '/', '\', NUL, "." and ".." anywhere are refused.
	static bool isValidKey(const CString& key);
	// The embedded default of a key (the resource keyPrefix + key), as a scope would serve it
	// when nothing is stored; false and empty when there is none, it is damaged or has another
	// type code. For readers that run where no scope exists (build tools, a shared tree loaded
	// alone).
	static bool readEmbeddedDefault(
		const CString& keyPrefix, const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode);
	// The key prefixes of the global and the local scope.
	static const char* const kGlobalKeyPrefix;
	static const char* const kLocalKeyPrefix;

	// Replaces CSystem::bundleFolder and the user's preferences folder as the bases of the
	// folder paths (tests, tools). New bases drop the folders decided and the items cached
	// before: what is read next comes from the new folders.
	void setBaseFolders(const CString& bundleFolder, const CString& preferencesFolder);

	const CString& getFolder() const { return m_folder; }
	const CString& getSubfolder() const { return m_subfolder; }
	const CString& getKeyPrefix() const { return m_keyPrefix; }
	// Empty until the first read or write.
	CString getPrimaryPath();
	CString getSecondaryPath();
	CString getTertiaryPath();
	// Whether writes reach a folder; false also before the first write.
	bool isWritable();

	// The process-wide scopes: created once at load, destroyed at unload, in reverse order.
	static void createScopes(const CString& vendor, const CString& category, const CString& product);
	static void destroyScopes();
	// Null while the scopes do not exist.
	static CAppData* getGlobalScope();
	static CAppData* getGroupScope();
	static CAppData* getLocalScope();

private:
	void prepareLocked();
	void decideWritableLocked();
	std::int64_t getKeyIdLocked(const CString& key);
	enum class EStored
	{
		kRead,
		kMissing,
		kDamaged,
	};
	// The stored item, from a file or (without a file) the embedded default.
	EStored readStoredLocked(const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode);
	void reportDamagedLocked(const CString& key, const CString& where, CErrorChain* reason);
	// The file, then the cache; false when the item could not be stored.
	bool storeItem(const CString& key, const CBuffer<std::uint8_t>& data, std::uint32_t typeCode, std::int64_t& id);
	static bool writeFile(const CString& path, const CBuffer<std::uint8_t>& data, std::uint32_t typeCode);

	CString m_folder;
	CString m_subfolder;
	CString m_keyPrefix;
	CString m_primaryPath;
	CString m_secondaryPath;
	CString m_tertiaryPath;
	bool m_prepared = false;
	bool m_folderTried = false;
	bool m_writable = false;
	bool m_ownBases = false;
	CString m_bundleBase;
	CString m_preferencesBase;
	std::recursive_mutex m_mutex;
	// Held by one writer at a time, from deciding where to write until the cache has the bytes.
	std::mutex m_writeMutex;
	std::int64_t m_keyCounter = 0;
	CTreeMap<CString, std::int64_t> m_keyMap;
	CTreeMap<std::int64_t, CCachedItem> m_cache;
	// Keys whose damaged item was logged already.
	CTreeMap<CString, bool> m_damagedKeys;
};

} // namespace zem
