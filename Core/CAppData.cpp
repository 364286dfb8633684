#include "Core/CAppData.h"

#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataGroup.h"
#include "Core/CAppDataLocal.h"
#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"

#include <initializer_list>

namespace zem {

namespace {

CAppData* globalScope = nullptr;
CAppData* groupScope = nullptr;
CAppData* localScope = nullptr;

void logAndRelease(CErrorChain* error)
{
	if (error != nullptr)
		CErrorChain::logAndRelease(error);
}

} // namespace

const char* const CAppData::kGlobalKeyPrefix = "AppDataGlobal_";
const char* const CAppData::kLocalKeyPrefix = "AppDataLocal_";

CAppData::CAppData(const CString& folder, const CString& subfolder, const CString& keyPrefix)
	: m_folder(folder), m_subfolder(subfolder), m_keyPrefix(keyPrefix)
{
}

CAppData::~CAppData() = default;

bool CAppData::isValidKey(const CString& key)
{
	if (key.isEmpty() || key.equals(".") || key.find("..") >= 0)
		return false;
	for (int i = 0; i < key.length(); ++i)
	{
		const char32_t c = key.charAt(i);
		if (c == '/' || c == '\\' || c == 0)
			return false;
	}
	return true;
}

void CAppData::setBaseFolders(const CString& bundleFolder, const CString& preferencesFolder)
{
	std::lock_guard guard(m_mutex);
	const bool isMoved = !m_ownBases || !m_bundleBase.equals(bundleFolder) || !m_preferencesBase.equals(preferencesFolder);
	m_ownBases = true;
	m_bundleBase = bundleFolder;
	m_preferencesBase = preferencesFolder;
	if (!isMoved)
		return;
	// Items of other folders: the folders are decided again and nothing cached is read.
	m_prepared = false;
	m_folderTried = false;
	m_writable = false;
	m_cache.clear();
	m_damagedKeys.clear();
}

std::int64_t CAppData::getUpdateKey(const void* name)
{
	if (name == nullptr)
		return 0;
	return getKeyId(*static_cast<const CString*>(name));
}

std::int64_t CAppData::getKeyId(const CString& key)
{
	std::lock_guard guard(m_mutex);
	return getKeyIdLocked(key);
}

std::int64_t CAppData::getKeyIdLocked(const CString& key)
{
	CTreeMap<CString, std::int64_t>::Node* node = m_keyMap.find(key);
	if (node == nullptr)
	{
		node = m_keyMap.findOrInsert(key);
		node->value = ++m_keyCounter;
	}
	return node->value;
}

bool CAppData::prepareFolders()
{
	std::lock_guard guard(m_mutex);
	const CString bundle = m_ownBases ? m_bundleBase : CSystem::bundleFolder;
	const CString preferences = m_ownBases ? m_preferencesBase : CSystem::getUserPreferencesFolder();
	m_primaryPath = CString();
	m_secondaryPath = CString();
	m_tertiaryPath = CString();
	if (!bundle.isEmpty())
	{
		if (!m_subfolder.isEmpty() && CSystem::folderExists(bundle + m_subfolder))
			m_tertiaryPath = bundle + m_subfolder;
		// The portable variant: "<vendor> Settings" beside the bundle holds the scope folders.
		const int slash = m_folder.find("/");
		if (slash >= 0)
		{
			const CString settings = bundle + m_folder.substring(0, slash) + " Settings";
			if (CSystem::folderExists(settings))
				m_primaryPath = settings + m_folder.substring(slash);
		}
	}
	if (!m_primaryPath.isEmpty())
	{
		if (!preferences.isEmpty())
			m_secondaryPath = preferences + m_folder;
		return true;
	}
	if (preferences.isEmpty())
		return false;
	m_primaryPath = preferences + m_folder;
	return true;
}

CString CAppData::getPrimaryPath()
{
	std::lock_guard guard(m_mutex);
	return m_primaryPath;
}

CString CAppData::getSecondaryPath()
{
	std::lock_guard guard(m_mutex);
	return m_secondaryPath;
}

CString CAppData::getTertiaryPath()
{
	std::lock_guard guard(m_mutex);
	return m_tertiaryPath;
}

bool CAppData::isWritable()
{
	std::lock_guard guard(m_mutex);
	return m_writable;
}

void CAppData::prepareLocked()
{
	if (m_prepared)
		return;
	m_prepared = true;
	if (!prepareFolders())
	{
		m_folderTried = true;
		m_writable = false;
	}
}

// Decided once: a folder that cannot be made now is not tried again in this process.
void CAppData::decideWritableLocked()
{
	prepareLocked();
	if (m_folderTried)
		return;
	m_folderTried = true;
	m_writable = !m_primaryPath.isEmpty() && CSystem::createFolders(m_primaryPath);
}

// Without a primary folder no file is tried: a bare key would name a file in the host's
// working folder.
CAppData::EStored CAppData::readStoredLocked(const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode)
{
	CFileReader file;
	bool opened = false;
	CString path;
	if (!m_primaryPath.isEmpty())
	{
		for (const CString* folder : {&m_primaryPath, &m_secondaryPath, &m_tertiaryPath})
		{
			if (folder->isEmpty())
				continue;
			path = *folder + key;
			CErrorChain* error = file.open(path);
			if (error == nullptr)
			{
				opened = true;
				break;
			}
			CErrorChain::release(error);
		}
	}
	if (!opened)
		return readEmbeddedDefault(m_keyPrefix, key, target, typeCode) ? EStored::kRead : EStored::kMissing;
	CErrorChain* error = file.readCompressedData(target, typeCode);
	logAndRelease(file.close());
	if (error == nullptr)
		return EStored::kRead;
	reportDamagedLocked(key, path, error);
	return EStored::kDamaged;
}

void CAppData::reportDamaged(const CString& key, CErrorChain* reason)
{
	std::lock_guard guard(m_mutex);
	prepareLocked();
	reportDamagedLocked(key, key, reason);
	// The bytes that did not decode are not served again from the cache.
	if (CTreeMap<std::int64_t, CCachedItem>::Node* cached = m_cache.find(getKeyIdLocked(key)))
		m_cache.erase(cached);
}

// A damaged file stays where it is (the user's, to inspect or replace); the log names it once.
void CAppData::reportDamagedLocked(const CString& key, const CString& where, CErrorChain* reason)
{
	CString text;
	CErrorChain::takeText(reason, text, false);
	if (m_damagedKeys.contains(key))
		return;
	m_damagedKeys.findOrInsert(key);
	writeLog((CString("Stored item '") + where + "' is damaged and is read as missing: " + text.trimmed()).toNarrow().c_str(),
		true);
}

// Defaults come from the registry only, never from a file of that name.
bool CAppData::readEmbeddedDefault(
	const CString& keyPrefix, const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode)
{
	target.resize(0);
	const CResourceEntry* resource = isValidKey(key) ? CResourceReader::findResource(keyPrefix + key) : nullptr;
	if (resource == nullptr)
		return false;
	CMemoryReader reader(resource->data, resource->size);
	if (CErrorChain* error = reader.readCompressedData(target, typeCode))
	{
		CErrorChain::release(error);
		target.resize(0);
		return false;
	}
	return true;
}

void CAppData::readData(const CString& key, CBuffer<std::uint8_t>& target, std::uint32_t typeCode, bool reload)
{
	if (!isValidKey(key))
	{
		target.resize(0);
		return;
	}
	std::lock_guard guard(m_mutex);
	prepareLocked();
	const std::int64_t id = getKeyIdLocked(key);
	CTreeMap<std::int64_t, CCachedItem>::Node* cached = m_cache.find(id);
	if (cached != nullptr && !reload)
	{
		if (cached->value.typeCode == typeCode)
			target = cached->value.data;
		else
			target.resize(0);
		return;
	}
	CBuffer<std::uint8_t> stored;
	const EStored result = readStoredLocked(key, stored, typeCode);
	if (result == EStored::kRead)
	{
		CCachedItem& item = m_cache.findOrInsert(id)->value;
		item.typeCode = typeCode;
		item.data = stored;
		target = std::move(stored);
		return;
	}
	// Bytes of another type code would be misread by a caller expecting this one.
	if (cached != nullptr && cached->value.typeCode == typeCode)
		target = cached->value.data;
	else if (result == EStored::kDamaged)
		(void)readEmbeddedDefault(m_keyPrefix, key, target, typeCode);
	else
		target.resize(0);
}

bool CAppData::writeFile(const CString& path, const CBuffer<std::uint8_t>& data, std::uint32_t typeCode)
{
	CReplacingFileWriter file;
	CErrorChain* error = file.open(path);
	if (error == nullptr)
		error = file.writeCompressedData(data, typeCode);
	if (error == nullptr)
		error = file.commit();
	if (error != nullptr)
	{
		file.discard();
		CErrorChain::release(error);
		return false;
	}
	return true;
}

void CAppData::writeData(const CString& key, const CBuffer<std::uint8_t>& data, const void* sender, std::uint32_t typeCode)
{
	if (!isValidKey(key))
		return;
	std::int64_t id = 0;
	if (!storeItem(key, data, typeCode, id))
		return;
	// Outside the scope's locks: listeners may read or write this scope again.
	const CUpdateInfo info{sender, id};
	notify(&info);
}

// Writers take turns, so that the cache ends with the bytes of the file that won. The scope's
// lock is held only around the cache: the file's syncs (tens of milliseconds on a busy disk)
// run without it, and readers of the scope go on meanwhile.
bool CAppData::storeItem(const CString& key, const CBuffer<std::uint8_t>& data, std::uint32_t typeCode, std::int64_t& id)
{
	std::lock_guard writerTurn(m_writeMutex);
	CString path;
	{
		std::lock_guard guard(m_mutex);
		decideWritableLocked();
		if (!m_writable)
			return false;
		id = getKeyIdLocked(key);
		path = m_primaryPath + key;
	}
	// The cache never runs ahead of the file: a failed write leaves the stored value.
	if (!writeFile(path, data, typeCode))
		return false;
	std::lock_guard guard(m_mutex);
	CCachedItem& item = m_cache.findOrInsert(id)->value;
	item.typeCode = typeCode;
	item.data = data;
	return true;
}

void CAppData::createScopes(const CString& vendor, const CString& category, const CString& product)
{
	destroyScopes();
	globalScope = zemNew<CAppDataGlobal>(vendor, category);
	groupScope = zemNew<CAppDataGroup>(vendor, category);
	localScope = zemNew<CAppDataLocal>(vendor, category, product);
}

void CAppData::destroyScopes()
{
	zemDelete(localScope);
	localScope = nullptr;
	zemDelete(groupScope);
	groupScope = nullptr;
	zemDelete(globalScope);
	globalScope = nullptr;
}

CAppData* CAppData::getGlobalScope() { return globalScope; }
CAppData* CAppData::getGroupScope() { return groupScope; }
CAppData* CAppData::getLocalScope() { return localScope; }

} // namespace zem
