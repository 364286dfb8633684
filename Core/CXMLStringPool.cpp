/*
 * Turns a counted block of offsets and text into a list of strings. Both loading methods read an
 * 8-byte header, string count then block size, and let checkHeader compare it with the bytes at
 * hand. They then point m_block at the caller's memory or at an owned copy and finish in decode,
 * which relies on those checks.
 */
#include "Core/CXMLStringPool.h"

#include "Core/CInputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CXMLStringPool");

namespace {

const char* const kBadHeader =
	"@zemstr_CXMLStringPool_readStringPool_BadHeader Damaged compiled XML: %1 strings in a string block of %2 bytes with %3 bytes left.";
const char* const kBadString =
	"@zemstr_CXMLStringPool_readStringPool_BadString Damaged compiled XML: string %1 lies outside its string block.";

// Little-endian, built byte by byte, so the data needs no alignment. Widening before the shift
// keeps a top byte of 128 or more out of an int's sign bit.
std::uint32_t readPoolU32(const std::uint8_t* bytes)
{
	return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
		static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

CString unsignedText(std::uint64_t value)
{
	return CString::fromInt64(static_cast<std::int64_t>(value));
}

} // namespace

CXMLStringPool* CXMLStringPool::create()
{
	return zemNew<CXMLStringPool>();
}

void CXMLStringPool::release()
{
	// fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
	// Acquire-release ordering makes the other holders' earlier work visible before the delete.
	if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
		zemDelete(this);
}

CErrorChain* CXMLStringPool::checkHeader(std::uint32_t count, std::uint32_t blockSize, std::int64_t available) const
{
	// Room for all offsets is required here so that decode's subtraction cannot go below zero: 3
	// strings need a block of at least 12 bytes. A negative available is ruled out before its
	// cast, which would make it huge.
	const bool fits = count <= kMaxStrings && std::uint64_t(count) * 4 <= blockSize && available >= 0 &&
		std::uint64_t(blockSize) <= std::uint64_t(available);
	if (fits)
		return nullptr;
	return ZEM_ERROR(nullptr, kBadHeader, unsignedText(count), unsignedText(blockSize), CString::fromInt64(available));
}

CErrorChain* CXMLStringPool::assignInPlace(const std::uint8_t* data, std::int64_t size, std::int64_t& used)
{
	used = 0;
	if (size < 8)
		return ZEM_ERROR(nullptr, kBadHeader, CString("?"), CString("?"), CString::fromInt64(size));
	const std::uint32_t count = readPoolU32(data);
	const std::uint32_t blockSize = readPoolU32(data + 4);
	if (CErrorChain* error = checkHeader(count, blockSize, size - 8))
		return error;
	m_count = count;
	m_blockSize = blockSize;
	m_block = data + 8;
	m_owned = false;
	// Set before decoding, so it also holds when decode fails; a refused header leaves it 0. A
	// block of 20 bytes gives 28.
	used = 8 + std::int64_t(blockSize);
	return decode();
}

CErrorChain* CXMLStringPool::readStringPool(CInputStream& stream)
{
	std::uint8_t header[8];
	if (CErrorChain* error = stream.read(header, 8))
		return ZEM_PASS_UP(error);
	const std::uint32_t count = readPoolU32(header);
	const std::uint32_t blockSize = readPoolU32(header + 4);

	// The block is taken only once the stream is known to hold it.
	std::int64_t available = INT32_MAX;
	if (auto* positioned = dynamic_cast<CPosInputStream*>(&stream))
	{
		// Asked after the header was read, so the difference covers the block alone. A stream
		// without a position is held only to the INT32_MAX limit.
		std::int64_t position = 0;
		std::int64_t size = 0;
		if (CErrorChain* error = positioned->getPosition(&position))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = positioned->getSize(&size))
			return ZEM_PASS_UP(error);
		available = size - position;
	}
	if (CErrorChain* error = checkHeader(count, blockSize, available))
		return error;

	m_ownedBlock.resize(static_cast<int>(blockSize));
	if (CErrorChain* error = stream.read(m_ownedBlock.data(), static_cast<std::int32_t>(blockSize)))
		return ZEM_PASS_UP(error);
	m_count = count;
	m_blockSize = blockSize;
	m_block = m_ownedBlock.data();
	m_owned = true;
	return decode();
}

CErrorChain* CXMLStringPool::decode()
{
	m_strings.clear();
	const std::uint64_t textStart = std::uint64_t(m_count) * 4;
	// The strings follow each other after the offsets, so together they fit in that room;
	// offsets that point many times at one long text are refused instead of decoded each time.
	std::uint64_t textLeft = m_blockSize - textStart;
	for (std::uint32_t i = 0; i < m_count; ++i)
	{
		const std::uint32_t offset = readPoolU32(m_block + std::size_t(i) * 4);
		const void* terminator = nullptr;
		// The search ends at the block's end or at the remaining text budget, whichever is nearer.
		// Take 2 strings in a 12-byte block: textStart is 8 and textLeft 4. If both offsets are 8
		// and the text is "abc", the first uses 4 bytes with its terminator, and the second
		// searches 0 bytes and is refused.
		if (offset >= textStart && offset < m_blockSize)
			terminator = std::memchr(m_block + offset, 0, std::min<std::uint64_t>(m_blockSize - offset, textLeft));
		if (terminator == nullptr)
		{
			// No partial list remains: string() gives null for every index, though count() still
			// reports the header's number.
			m_strings.clear();
			return ZEM_ERROR(nullptr, kBadString, unsignedText(i));
		}
		textLeft -= static_cast<const std::uint8_t*>(terminator) - (m_block + offset) + 1;
		m_strings.addNew()->assignUTF8(reinterpret_cast<const char*>(m_block + offset));
	}
	return nullptr;
}

} // namespace zem
