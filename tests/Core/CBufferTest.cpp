/*
 * Walks CBuffer through its storage states: none at first, then an array inside the object, then a
 * heap block. The inline capacity comes from the item size, resize() moves a growing buffer to the
 * heap and does not bring it back when it shrinks, and reset() chooses the storage anew. The last
 * test checks that copies and moves own their bytes in the inline and the heap state.
 */
#include "Core/CBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBuffer;

namespace {

struct Record16
{
	std::uint64_t a;
	std::uint64_t b;
};

} // namespace

TEST(CBuffer, InlineCapacityFollowsItemSize)
{
	// The four capacities all come to 64 bytes, as in 16 items of 4 bytes; the 8 for pointers
	// needs a 64-bit target.
	EXPECT_EQ(CBuffer<void*>::kInlineCapacity, 8);
	EXPECT_EQ(CBuffer<std::int32_t>::kInlineCapacity, 16);
	EXPECT_EQ(CBuffer<Record16>::kInlineCapacity, 4);
	EXPECT_EQ(CBuffer<std::uint8_t>::kInlineCapacity, 64);
}

TEST(CBuffer, NewBufferHasNoStorage)
{
	CBuffer<int> buffer;
	EXPECT_EQ(buffer.size(), 0);
	EXPECT_EQ(buffer.data(), nullptr);
}

TEST(CBuffer, GoesInlineThenHeapAndNeverBack)
{
	CBuffer<void*> buffer;
	buffer.resize(8);
	EXPECT_TRUE(buffer.isInline());
	for (int i = 0; i < 8; ++i)
		buffer[i] = reinterpret_cast<void*>(std::uintptr_t(i + 1));

	buffer.resize(9);
	EXPECT_TRUE(buffer.isHeap());
	EXPECT_EQ(buffer.size(), 9);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(buffer[i], reinterpret_cast<void*>(std::uintptr_t(i + 1)));

	buffer.resize(3);
	EXPECT_TRUE(buffer.isHeap());
	EXPECT_EQ(buffer.size(), 3);
	buffer.resize(0);
	EXPECT_TRUE(buffer.isHeap());
	// Slot 2 still holds 3 although the size went through 0, so shrinking must leave the heap
	// block's contents alone.
	buffer.resize(1000);
	EXPECT_EQ(buffer[2], reinterpret_cast<void*>(std::uintptr_t(3)));
}

TEST(CBuffer, LargeFirstSizeGoesStraightToHeap)
{
	CBuffer<Record16> buffer;
	buffer.resize(5);
	EXPECT_TRUE(buffer.isHeap());
	CBuffer<Record16> small;
	small.resize(4);
	EXPECT_TRUE(small.isInline());
}

TEST(CBuffer, ResetDropsHeapBlockAndContents)
{
	CBuffer<std::uint8_t> bytes;
	bytes.resize(200);
	ASSERT_TRUE(bytes.isHeap());
	bytes.reset(64);
	EXPECT_TRUE(bytes.isInline());
	EXPECT_EQ(bytes.size(), 64);
	bytes.reset(65);
	EXPECT_TRUE(bytes.isHeap());
}

TEST(CBuffer, CopiesAndMovesKeepContents)
{
	// 3 and 64 bytes fit inline, 300 do not.
	for (int size : {3, 64, 300})
	{
		CBuffer<std::uint8_t> source;
		source.resize(size);
		for (int i = 0; i < size; ++i)
			source[i] = std::uint8_t(i * 7);

		CBuffer<std::uint8_t> copy(source);
		CBuffer<std::uint8_t> assigned;
		assigned.resize(500);
		assigned = source;
		CBuffer<std::uint8_t> moved(std::move(copy));
		for (const CBuffer<std::uint8_t>* b : {&assigned, &moved})
		{
			ASSERT_EQ(b->size(), size);
			EXPECT_NE(b->data(), source.data());
			for (int i = 0; i < size; ++i)
				ASSERT_EQ((*b)[i], std::uint8_t(i * 7)) << "size " << size;
		}
		if (size <= 64)
		{
			EXPECT_TRUE(moved.isInline()); // inline storage must not point into the source
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
