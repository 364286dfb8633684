#include "Audio/CBucketTable.h"

#include <gtest/gtest.h>

using zem::CAudioBufferCache;
using zem::CBucketTable;

TEST(CBucketTable, RowsAreMadeOnRequestAndKept)
{
	CBucketTable table;
	CAudioBufferCache* row3 = table.getRow(3);
	ASSERT_NE(row3, nullptr);
	EXPECT_EQ(table.rowCount(), 4);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(table.rowAt(i), nullptr) << i;
	EXPECT_EQ(table.getRow(3), row3);
	EXPECT_EQ(table.getRow(-1), nullptr);
}

// Buffers parked on several lists of a row go with the table (ASan reports a leak otherwise).
TEST(CBucketTable, DestructionFreesParkedBuffers)
{
	auto* table = new CBucketTable;
	CAudioBufferCache* row = table->getRow(0);
	for (std::size_t bytes : {100u, 4096u, 65536u, 200000u})
		CAudioBufferCache::release(row->acquire(bytes));
	row->reserve(1024, 4);
	delete table;
}
