#pragma once

#include "Core/CArray.h"
#include "Core/COutputStream.h"
#include "Core/CZemMemAllocator.h"

#include <cstdint>
#include <cstring>

namespace zem {

// Output stream into a chain of memory blocks that only grows: written bytes never move.
// Short contents fit the first block inside the object and need no allocation; later blocks
// are 2048 bytes up to the sixth, then 32768 bytes (or one block for the rest of a large write).
class CWriteSeqBuffer : public CZemMemAllocator, public COutputStream
{
public:
	static constexpr std::int32_t kFirstBlockBytes = 1024;
	static constexpr std::int32_t kSmallBlockBytes = 2048;
	static constexpr std::int32_t kLargeBlockBytes = 32768;
	// Blocks in the list before new blocks become large.
	static constexpr int kSmallBlockLimit = 6;

	CWriteSeqBuffer();
	~CWriteSeqBuffer() override;
	CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
	CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

	// Never fails.
	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override
	{
		if (count <= m_room)
		{
			if (count > 0)
			{
				std::memcpy(m_write, source, static_cast<std::size_t>(count));
				m_write += count;
				m_room -= count;
			}
			return nullptr;
		}
		writeAcrossBlocks(static_cast<const std::uint8_t*>(source), count);
		return nullptr;
	}
	[[nodiscard]] CErrorChain* writeText(const char* text, bool terminator) override;
	[[nodiscard]] CErrorChain* writeTextWide(const char32_t* text, bool terminator) override;

	std::int32_t getSize() const;
	int blockCount() const { return m_blocks.count(); }
	// Size of the block being written.
	std::int32_t currentBlockSize() const { return m_blockSize; }

	void reset();
	// All bytes into target, which takes exactly that size; the buffer is empty afterwards.
	void takeData(CBuffer<std::uint8_t>& target);
	// One write per block, the current one even when empty; the contents stay.
	[[nodiscard]] CErrorChain* writeTo(COutputStream& target) const;
	// destination holds at least getSize() bytes.
	void copyTo(void* destination) const;
	// To the standard output.
	void print() const;

private:
	struct CBlock
	{
		std::uint8_t* data;
		std::int32_t used;
	};

	void writeAcrossBlocks(const std::uint8_t* source, std::int32_t count);
	// Closes the current block at its used bytes and starts one of at least minBytes.
	void startBlock(std::int32_t minBytes);
	void releaseBlocks();
	// The text encoders share this; MaxBytes is the longest encoding of one character.
	template <int MaxBytes, typename Char, typename Encode>
	[[nodiscard]] CErrorChain* writeEncoded(const Char* text, bool terminator, Encode encode);
	std::int32_t currentUsed() const { return m_blockSize - m_room; }

	std::int32_t m_blockSize;
	std::int32_t m_room;
	std::uint8_t* m_write;
	CArray<CBlock> m_blocks;
	std::uint8_t m_first[kFirstBlockBytes];
};

} // namespace zem
