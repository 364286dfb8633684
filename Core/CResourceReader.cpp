#include "Core/CResourceReader.h"

#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CZemMemAllocator.h"

#include <cerrno>

namespace zem {

ZEM_ERROR_SOURCE("Core/CResourceReader");

namespace {

using CResourceRegistry = CTreeMap<CString, CResourceEntry>;

// Filled once at start-up and read without a lock afterwards.
CResourceRegistry& resourceRegistry()
{
	static CResourceRegistry registry;
	return registry;
}

std::uint32_t blobCount(const unsigned char* blob)
{
	return blob[0] | (blob[1] << 8) | (blob[2] << 16) | (std::uint32_t(blob[3]) << 24);
}

} // namespace

void CResourceReader::registerResources(const CResourceTableEntry* table)
{
	CResourceRegistry& registry = resourceRegistry();
	for (const CResourceTableEntry* entry = table; entry->blob != nullptr; ++entry)
	{
		const std::uint32_t count = blobCount(entry->blob);
		// The build never makes a blob of 2 GB or more; such a count cannot be a signed size.
		if (count > INT32_MAX)
			continue;
		registry.findOrInsert(CString(entry->name))->value = CResourceEntry{entry->blob + 4, static_cast<std::int32_t>(count)};
	}
}

const CResourceEntry* CResourceReader::findResource(const CString& name)
{
	return resourceRegistry().findValue(name);
}

CResourceReader::~CResourceReader()
{
	zemDelete(m_inner);
}

CErrorChain* CResourceReader::open(const CString& name)
{
	zemDelete(m_inner);
	m_inner = nullptr;
	if (const CResourceEntry* entry = findResource(name))
	{
		m_inner = zemNew<CMemoryReaderStatic>(entry->data, entry->size);
		return nullptr;
	}
	return openFile(name);
}

CErrorChain* CResourceReader::openFile(const CString& path)
{
	// Only absolute paths reach the file system: a relative name would resolve against the
	// host's working folder and let any file there stand in for a missing resource.
	if (path.isEmpty() || path.charAt(0) != '/')
		return ZEM_ERROR(nullptr, "@zemstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).", path,
			CString::fromInt(ENOENT));
	auto* file = zemNew<CFileReader>();
	m_inner = file;
	// On failure the closed reader stays as inner until the next open.
	return ZEM_PASS_UP(file->open(path, false));
}

const std::uint8_t* CResourceReader::getDirectData()
{
	return m_inner != nullptr ? m_inner->getDirectData() : nullptr;
}

CErrorChain* CResourceReader::skip(std::int32_t count)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->skip(count));
}

CErrorChain* CResourceReader::read(void* target, std::int32_t count)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->read(target, count));
}

CErrorChain* CResourceReader::readAvailable(void* target, std::int32_t* count)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->readAvailable(target, count));
}

CErrorChain* CResourceReader::getPosition(std::int64_t* position)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->getPosition(position));
}

CErrorChain* CResourceReader::setPosition(std::int64_t position)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->setPosition(position));
}

CErrorChain* CResourceReader::getSize(std::int64_t* size)
{
	if (m_inner == nullptr)
		return failNotOpen();
	return ZEM_PASS_UP(m_inner->getSize(size));
}

CErrorChain* CResourceReader::failNotOpen() const
{
	return ZEM_ERROR(nullptr, "@zemstr_CResourceReader_read_NotOpen The resource reader is not open.");
}

} // namespace zem
