#pragma once

#include "Core/CPosInputStream.h"

#include <cstdint>

namespace zem {

class CString;

// One entry of an embedded resource table as the build generates it (tools/zemembed): the blob
// is a u32 little-endian byte count followed by the bytes, 4-byte aligned; the table ends with
// an entry whose blob is null.
struct CResourceTableEntry
{
	const unsigned char* blob;
	const char* name;
};

// A registered resource: its bytes in the library's constant data, never owned.
struct CResourceEntry
{
	const std::uint8_t* data;
	std::int32_t size;
};

// Reads a resource by name: a registered blob in place, else an absolute path as a file.
// Relative names are never looked up on disk, so what a resource reads cannot depend on the
// host's working folder.
class CResourceReader : public CPosInputStream
{
public:
	CResourceReader() = default;
	~CResourceReader() override;
	CResourceReader(const CResourceReader&) = delete;
	CResourceReader& operator=(const CResourceReader&) = delete;

	// Positions at 0 of the resource or file; releases the stream of an earlier open first.
	[[nodiscard]] CErrorChain* open(const CString& name);

	const std::uint8_t* getDirectData() override;
	[[nodiscard]] CErrorChain* skip(std::int32_t count) override;
	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	[[nodiscard]] CErrorChain* readAvailable(void* target, std::int32_t* count) override;
	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override;
	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override;
	[[nodiscard]] CErrorChain* getSize(std::int64_t* size) override;

	// Start-up only, before other threads read the registry: enters every blob of the table by
	// name, a later entry of the same name replacing an earlier one.
	static void registerResources(const CResourceTableEntry* table);
	// Exact, case-sensitive look-up; null when the name is not registered.
	static const CResourceEntry* findResource(const CString& name);

private:
	[[nodiscard]] CErrorChain* openFile(const CString& path);
	[[nodiscard]] CErrorChain* failNotOpen() const;

	CPosInputStream* m_inner = nullptr;
};

} // namespace zem
