#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

#include <cstdint>
#include <cstring>

namespace zem {

// Stands in front of another output stream and passes the bytes on in pieces of 32768 bytes;
// writes of a buffer's size or more go through without a second copy. Flush before the target
// goes away: the destructor flushes too, but can only log a failure.
class COutputBufStream : public COutputStream
{
public:
	static constexpr std::int32_t kBufferBytes = 32768;

	COutputBufStream() = default;
	~COutputBufStream() override;
	COutputBufStream(const COutputBufStream&) = delete;
	COutputBufStream& operator=(const COutputBufStream&) = delete;

	// Fails while bytes of an earlier target are still buffered.
	[[nodiscard]] CErrorChain* open(COutputStream* target);
	[[nodiscard]] CErrorChain* flush();

	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override
	{
		if (count > 0 && count <= kBufferBytes - m_fill && m_target != nullptr)
		{
			std::memcpy(m_buffer.data() + m_fill, source, static_cast<std::size_t>(count));
			m_fill += count;
			return nullptr;
		}
		return writeSlow(static_cast<const std::uint8_t*>(source), count);
	}
	[[nodiscard]] CErrorChain* writeText(const char* text, bool terminator) override;
	[[nodiscard]] CErrorChain* writeTextWide(const char32_t* text, bool terminator) override;

	std::int32_t bufferedBytes() const { return m_fill; }

private:
	[[nodiscard]] CErrorChain* writeSlow(const std::uint8_t* source, std::int32_t count);
	// Before a character: passes the buffer on when at most `reserve` bytes of room remain.
	[[nodiscard]] CErrorChain* makeRoom(std::int32_t reserve);
	[[nodiscard]] CErrorChain* failNotOpen() const;
	// The text encoders share this; MaxBytes is the longest encoding of one character.
	template <int MaxBytes, typename Char, typename Encode>
	[[nodiscard]] CErrorChain* writeEncoded(const Char* text, bool terminator, Encode encode);

	COutputStream* m_target = nullptr;
	CBuffer<std::uint8_t> m_buffer;
	std::int32_t m_fill = 0;
};

} // namespace zem
