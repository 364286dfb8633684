#include "Core/CZemMemAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

using zem::CZemMemAllocator;

TEST(CZemMemAllocator, BlocksAreAlignedAndKeepTheirBytes)
{
	void* block = CZemMemAllocator::allocate(5000);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
	void* same = CZemMemAllocator::reallocate(block, 5000);
	EXPECT_EQ(same, block);
	CZemMemAllocator::free(same);
}
