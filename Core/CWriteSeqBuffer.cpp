/*
 * Collects written bytes in a list of blocks and hands them out as one run. m_write, m_room and
 * m_blockSize describe only the block being filled. Its stored used count stays stale until
 * startBlock or takeData closes it, so the readers take currentUsed() for the last block and the
 * stored count for earlier ones. Block 0 is the array inside the object and must not reach free,
 * hence the loops that free start at 1.
 */
#include "Core/CWriteSeqBuffer.h"

#include "Core/CErrorChain.h"

#include <algorithm>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("Core/CWriteSeqBuffer");

CWriteSeqBuffer::CWriteSeqBuffer() : m_blockSize(kFirstBlockBytes), m_room(kFirstBlockBytes), m_write(m_first)
{
	m_blocks.add(CBlock{m_first, 0});
}

CWriteSeqBuffer::~CWriteSeqBuffer()
{
	releaseBlocks();
}

// Runs only when count exceeds m_room, so at least one byte is left for the new block. With 100
// bytes of room and 5000 to write, 100 fill the old block and 4900 get a block of exactly 4900,
// which ends full.
void CWriteSeqBuffer::writeAcrossBlocks(const std::uint8_t* source, std::int32_t count)
{
	std::memcpy(m_write, source, static_cast<std::size_t>(m_room));
	source += m_room;
	count -= m_room;
	// startBlock derives the old block's used bytes from m_room, so the room must be zero first.
	m_room = 0;
	startBlock(count);
	std::memcpy(m_write, source, static_cast<std::size_t>(count));
	m_write += count;
	m_room -= count;
}

void CWriteSeqBuffer::startBlock(std::int32_t minBytes)
{
	m_blocks.last().used = currentUsed();
	// The count is taken before the new block is added: with 5 blocks listed the sixth is small,
	// with 6 the seventh is large.
	const std::int32_t standard = m_blocks.count() < kSmallBlockLimit ? kSmallBlockBytes : kLargeBlockBytes;
	const std::int32_t size = std::max(standard, minBytes);
	auto* data = static_cast<std::uint8_t*>(allocate(static_cast<std::size_t>(size)));
	m_blocks.add(CBlock{data, 0});
	m_blockSize = size;
	m_room = size;
	m_write = data;
}

template <int MaxBytes, typename Char, typename Encode>
CErrorChain* CWriteSeqBuffer::writeEncoded(const Char* text, bool terminator, Encode encode)
{
	for (const Char* p = text; *p != 0; ++p)
	{
		// A character is not split between blocks. With MaxBytes 4, a room of 3 already starts a
		// new block, and the unused tail is left out of the old block's used count.
		if (m_room <= MaxBytes - 1)
			startBlock(0);
		const int bytes = encode(*p, m_write);
		m_write += bytes;
		m_room -= bytes;
	}
	if (terminator)
	{
		const std::uint8_t zero = 0;
		return write(&zero, 1);
	}
	return nullptr;
}

CErrorChain* CWriteSeqBuffer::writeText(const char* text, bool terminator)
{
	return writeEncoded<2>(reinterpret_cast<const std::uint8_t*>(text), terminator,
		[](std::uint8_t c, std::uint8_t* out) { return encodeChar(c, out); });
}

CErrorChain* CWriteSeqBuffer::writeTextWide(const char32_t* text, bool terminator)
{
	return writeEncoded<4>(text, terminator,
		[](char32_t c, std::uint8_t* out) { return encodeCodePoint(c, out); });
}

std::int32_t CWriteSeqBuffer::getSize() const
{
	std::int64_t size = currentUsed();
	for (int i = 0; i + 1 < m_blocks.count(); ++i)
		size += m_blocks[i].used;
	return static_cast<std::int32_t>(size);
}

void CWriteSeqBuffer::releaseBlocks()
{
	for (int i = 1; i < m_blocks.count(); ++i)
		free(m_blocks[i].data);
}

void CWriteSeqBuffer::reset()
{
	releaseBlocks();
	m_blocks.setCount(1);
	m_blocks[0] = CBlock{m_first, 0};
	m_blockSize = kFirstBlockBytes;
	m_room = kFirstBlockBytes;
	m_write = m_first;
}

void CWriteSeqBuffer::takeData(CBuffer<std::uint8_t>& target)
{
	m_blocks.last().used = currentUsed();
	target.reset(getSize());
	std::uint8_t* out = target.data();
	for (int i = 0; i < m_blocks.count(); ++i)
	{
		const CBlock& block = m_blocks[i];
		if (block.used > 0)
			std::memcpy(out, block.data, static_cast<std::size_t>(block.used));
		out += block.used;
		if (i > 0)
			free(block.data);
	}
	// The later blocks are already freed; cutting the list first keeps reset from freeing them
	// again.
	m_blocks.setCount(1);
	reset();
}

CErrorChain* CWriteSeqBuffer::writeTo(COutputStream& target) const
{
	// A failing write stops the loop, with the earlier blocks already in the target.
	const int last = m_blocks.count() - 1;
	for (int i = 0; i < last; ++i)
		if (CErrorChain* error = target.write(m_blocks[i].data, m_blocks[i].used))
			return ZEM_PASS_UP(error);
	if (CErrorChain* error = target.write(m_blocks[last].data, currentUsed()))
		return ZEM_PASS_UP(error);
	return nullptr;
}

void CWriteSeqBuffer::copyTo(void* destination) const
{
	auto* out = static_cast<std::uint8_t*>(destination);
	const int last = m_blocks.count() - 1;
	for (int i = 0; i <= last; ++i)
	{
		const std::int32_t used = i < last ? m_blocks[i].used : currentUsed();
		if (used > 0)
			std::memcpy(out, m_blocks[i].data, static_cast<std::size_t>(used));
		out += used;
	}
}

void CWriteSeqBuffer::print() const
{
	const int last = m_blocks.count() - 1;
	for (int i = 0; i <= last; ++i)
	{
		const std::int32_t used = i < last ? m_blocks[i].used : currentUsed();
		std::fwrite(m_blocks[i].data, 1, static_cast<std::size_t>(used), stdout);
	}
	std::fflush(stdout);
}

} // namespace zem
