/*
 * Serves a byte vector through one shared position, which reads, skips and seeks keep between 0
 * and the vector's size. Both reads bound their count first, then copy and advance in one helper.
 * Taking bytes in place leaves the position alone, so the caller has to skip past them.
 */
#pragma once

#include "Core/CErrorChain.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zem::test {

ZEM_ERROR_SOURCE("tests/support/ByteSourceStream");

// Positioned source over a byte vector for the block and zip stream tests: hands out at most
// `piece` bytes per readAvailable, and optionally its bytes in place like an embedded resource.
class CByteSourceStream : public CPosInputStream
{
public:
	explicit CByteSourceStream(std::vector<std::uint8_t> bytes, std::int32_t piece = 1 << 30, bool direct = false)
		: m_bytes(std::move(bytes)), m_piece(piece), m_direct(direct)
	{
	}

	const std::uint8_t* getDirectData() override
	{
		return m_direct && m_position < size() ? m_bytes.data() + m_position : nullptr;
	}

	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override
	{
		++m_readCalls;
		// Checked before copying, so a refused read leaves target and position untouched, though
		// it still counts as a call.
		if (count < 0 || count > size() - m_position)
			return ZEM_ERROR(nullptr, "@zemstr_Test_read_EOF Read past the end (pos %1, count %2).", CString::fromInt(m_position),
				CString::fromInt(count));
		copyOut(target, count);
		return nullptr;
	}

	// With 10 bytes and a piece of 4, repeated requests for 8 yield 4, 4, 2 and then 0; the end is
	// no error here.
	[[nodiscard]] CErrorChain* readAvailable(void* target, std::int32_t* count) override
	{
		++m_readCalls;
		*count = std::max(0, std::min({*count, m_piece, size() - m_position}));
		copyOut(target, *count);
		return nullptr;
	}

	[[nodiscard]] CErrorChain* skip(std::int32_t count) override
	{
		// A negative count passes and moves nothing, whereas read() refuses it.
		if (count > size() - m_position)
			return ZEM_ERROR(nullptr, "@zemstr_Test_skip_EOF Skip past the end.");
		m_position += std::max(count, 0);
		return nullptr;
	}

	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override
	{
		*position = m_position;
		return nullptr;
	}
	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override
	{
		// Out-of-range positions land on the nearest end without an error: of 10 bytes, 25 gives
		// 10 and -3 gives 0.
		m_position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, size()));
		return nullptr;
	}
	[[nodiscard]] CErrorChain* getSize(std::int64_t* result) override
	{
		*result = size();
		return nullptr;
	}

	std::int32_t position() const { return m_position; }
	int readCalls() const { return m_readCalls; }

private:
	std::int32_t size() const { return static_cast<std::int32_t>(m_bytes.size()); }
	void copyOut(void* target, std::int32_t count)
	{
		// An empty vector's data() may be null, which memcpy must not get even for zero bytes.
		if (count > 0)
			std::memcpy(target, m_bytes.data() + m_position, static_cast<std::size_t>(count));
		m_position += count;
	}

	std::vector<std::uint8_t> m_bytes;
	std::int32_t m_piece;
	bool m_direct;
	std::int32_t m_position = 0;
	int m_readCalls = 0;
};

} // namespace zem::test
