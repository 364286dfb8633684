#pragma once

#include "Core/CErrorChain.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cstdint>
#include <cstring>

namespace zem {

// Reads a byte block in place, without copying it or owning it. The reads are inline and never
// allocate; only the failure paths build an error chain. No operation reads outside the block,
// whatever count or position it is given.
class CMemoryReader : public CPosInputStream
{
public:
	CMemoryReader(const void* data, std::int32_t size)
		: m_data(static_cast<const std::uint8_t*>(data)), m_size(size < 0 ? 0 : size), m_position(0)
	{
	}

	[[nodiscard]] CErrorChain* skip(std::int32_t count) override
	{
		if (!fits(count)) [[unlikely]]
			return failSkip(count);
		m_position += count;
		return nullptr;
	}

	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override
	{
		if (!fits(count)) [[unlikely]]
			return failRead(count);
		// Empty reads may come with null pointers, which memcpy must not see.
		if (count > 0)
			std::memcpy(target, m_data + m_position, static_cast<std::size_t>(count));
		m_position += count;
		return nullptr;
	}

	[[nodiscard]] CErrorChain* readAvailable(void* target, std::int32_t* count) override
	{
		const std::int32_t left = m_size - m_position;
		std::int32_t n = *count < 0 ? 0 : (*count > left ? left : *count);
		if (n > 0)
			std::memcpy(target, m_data + m_position, static_cast<std::size_t>(n));
		m_position += n;
		*count = n;
		return nullptr;
	}

	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override
	{
		*position = m_position;
		return nullptr;
	}

	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override
	{
		if (position < 0 || position > m_size) [[unlikely]]
			return failSetPosition(position);
		m_position = static_cast<std::int32_t>(position);
		return nullptr;
	}

	[[nodiscard]] CErrorChain* getSize(std::int64_t* size) override
	{
		*size = m_size;
		return nullptr;
	}

protected:
	const std::uint8_t* m_data;
	std::int32_t m_size;
	std::int32_t m_position;

private:
	// A count that stays inside the block; negative counts never move backwards.
	bool fits(std::int32_t count) const { return count >= 0 && count <= m_size - m_position; }

	[[gnu::cold, gnu::noinline]] CErrorChain* failSkip(std::int32_t count) const
	{
		return CErrorChain::add(nullptr, "Core/CMemoryReader", __LINE__, emptyString,
			"@zemstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
			CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
	}
	[[gnu::cold, gnu::noinline]] CErrorChain* failRead(std::int32_t count) const
	{
		return CErrorChain::add(nullptr, "Core/CMemoryReader", __LINE__, emptyString,
			"@zemstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
			CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
	}
	[[gnu::cold, gnu::noinline]] CErrorChain* failSetPosition(std::int64_t position) const
	{
		return CErrorChain::add(nullptr, "Core/CMemoryReader", __LINE__, emptyString,
			"@zemstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
			CString::fromInt64(position), CString::fromInt(m_size));
	}
};

} // namespace zem
