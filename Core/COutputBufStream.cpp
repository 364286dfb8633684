/*
 * Collects small writes and encoded text in one buffer and hands it to a target stream when it is
 * full or flushed. open sets the target and the storage, so it comes before any write. The write
 * in the header copies what fits and leaves the rest to writeSlow, while both text writers encode
 * straight into the free part of the buffer. The methods share m_fill, the number of bytes still
 * waiting.
 */
#include "Core/COutputBufStream.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/COutputBufStream");

COutputBufStream::~COutputBufStream()
{
	if (CErrorChain* error = flush())
	{
		CErrorChain::log(error);
		CErrorChain::release(error);
	}
}

CErrorChain* COutputBufStream::open(COutputStream* target)
{
	if (m_fill > 0)
		return ZEM_ERROR(nullptr, "@zemstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
	m_target = target;
	if (m_buffer.size() < kBufferBytes)
		m_buffer.reset(kBufferBytes);
	return nullptr;
}

CErrorChain* COutputBufStream::flush()
{
	if (m_fill == 0)
		return nullptr;
	const std::int32_t count = m_fill;
	// Cleared before the write, so bytes the target refuses are dropped and neither the destructor
	// nor a later open meets them again.
	m_fill = 0;
	if (CErrorChain* error = m_target->write(m_buffer.data(), count))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* COutputBufStream::writeSlow(const std::uint8_t* source, std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	if (m_target == nullptr)
		return failNotOpen();
	// The inline write already took what fits, so count exceeds room here and the copy fills the
	// buffer exactly. With 32000 bytes buffered and 1000 to write, 768 complete the buffer and 232
	// start the next one.
	const std::int32_t room = kBufferBytes - m_fill;
	std::memcpy(m_buffer.data() + m_fill, source, static_cast<std::size_t>(room));
	m_fill = 0;
	if (CErrorChain* error = m_target->write(m_buffer.data(), kBufferBytes))
		return ZEM_PASS_UP(error);
	source += room;
	count -= room;
	if (count < kBufferBytes)
	{
		std::memcpy(m_buffer.data(), source, static_cast<std::size_t>(count));
		m_fill = count;
		return nullptr;
	}
	// A rest of a full buffer or more skips the copy; m_fill stays 0, so the byte order is kept.
	if (CErrorChain* error = m_target->write(source, count))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* COutputBufStream::makeRoom(std::int32_t reserve)
{
	// Strictly more than the reserve: with a reserve of 3, four free bytes suffice for a 4-byte
	// sequence, while three cause a flush.
	if (kBufferBytes - m_fill > reserve)
		return nullptr;
	return flush();
}

template <int MaxBytes, typename Char, typename Encode>
CErrorChain* COutputBufStream::writeEncoded(const Char* text, bool terminator, Encode encode)
{
	if (m_target == nullptr)
		return failNotOpen();
	for (const Char* p = text; *p != 0; ++p)
	{
		if (CErrorChain* error = makeRoom(MaxBytes - 1))
			return ZEM_PASS_UP(error);
		m_fill += encode(*p, m_buffer.data() + m_fill);
	}
	if (!terminator)
		return nullptr;
	if (CErrorChain* error = makeRoom(0))
		return ZEM_PASS_UP(error);
	m_buffer[m_fill++] = 0;
	return nullptr;
}

CErrorChain* COutputBufStream::writeText(const char* text, bool terminator)
{
	return writeEncoded<2>(reinterpret_cast<const std::uint8_t*>(text), terminator,
		[](std::uint8_t c, std::uint8_t* out) { return encodeChar(c, out); });
}

CErrorChain* COutputBufStream::writeTextWide(const char32_t* text, bool terminator)
{
	return writeEncoded<4>(text, terminator,
		[](char32_t c, std::uint8_t* out) { return encodeCodePoint(c, out); });
}

// Not part of the normal use: the buffer has no storage before open.
CErrorChain* COutputBufStream::failNotOpen() const
{
	return ZEM_ERROR(nullptr, "@zemstr_COutputBufStream_write_NotOpen The buffered stream has no target; open it first.");
}

} // namespace zem
