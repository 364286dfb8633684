#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CInputStream;

// The strings of one compiled XML resource, decoded once. The loader holds one reference while
// it reads and every template made from the resource holds another; templates of the shared
// tree are expanded by several instance trees, hence the atomic count.
//
// The block is N u32 offsets counted from its start, then the zero-terminated UTF-8 strings.
// Every offset, terminator and the total length of the strings are checked against the block,
// so a damaged pool is refused and decoding costs no more than the block's size.
class CXMLStringPool
{
public:
	// Indices are u16 in the compiled form.
	static constexpr std::uint32_t kMaxStrings = 65536;

	// A new pool holding one reference.
	static CXMLStringPool* create();
	void addRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
	// Frees the pool at the last reference.
	void release();

	// The header (count, block size) and block lie in memory that outlives the pool; `used`
	// becomes the number of bytes they take.
	[[nodiscard]] CErrorChain* assignInPlace(const std::uint8_t* data, std::int64_t size, std::int64_t& used);
	// The header and block from a stream, into an owned block.
	[[nodiscard]] CErrorChain* readStringPool(CInputStream& stream);

	std::uint32_t count() const { return m_count; }
	// Null beyond the pool.
	const CString* string(std::uint32_t index) const
	{
		return index < static_cast<std::uint32_t>(m_strings.count()) ? m_strings[static_cast<int>(index)] : nullptr;
	}

	CXMLStringPool() = default;
	CXMLStringPool(const CXMLStringPool&) = delete;
	CXMLStringPool& operator=(const CXMLStringPool&) = delete;

private:
	[[nodiscard]] CErrorChain* checkHeader(std::uint32_t count, std::uint32_t blockSize, std::int64_t available) const;
	[[nodiscard]] CErrorChain* decode();

	std::atomic<std::int32_t> m_refCount{1};
	std::uint32_t m_count = 0;
	std::uint32_t m_blockSize = 0;
	const std::uint8_t* m_block = nullptr;
	bool m_owned = false;
	CBuffer<std::uint8_t> m_ownedBlock;
	CStringList m_strings;
};

} // namespace zem
