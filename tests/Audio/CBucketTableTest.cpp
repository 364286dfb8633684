/*
 * Checks a table that owns buffer-cache rows, a pool of kernel frames and workspaces filed under
 * integer keys. Rows and frames are followed by comparing pointers and counts. Workspaces derive
 * from a class whose destructor appends its id to a vector, so a test can see when the table
 * destroys one, whether on replacement or along with the table itself.
 */
#include "Audio/CBucketTable.h"

#include "Audio/MIRVO/CMIRVOContextWorkspace.h"
#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Core/CZemMemAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAudioBufferCache;
using zem::CBucketTable;
using zem::MIRVOKernelFrame;

namespace {

// Records the order in which workspaces are destroyed.
class CLoggingWorkspace : public zem::CMIRVOContextWorkspace
{
public:
	CLoggingWorkspace(std::vector<int>* log, int id) : m_log(log), m_id(id) {}
	~CLoggingWorkspace() override { m_log->push_back(m_id); }

private:
	std::vector<int>* m_log;
	int m_id;
};

} // namespace

TEST(CBucketTable, RowsAreMadeOnRequestAndKept)
{
	CBucketTable table;
	CAudioBufferCache* row3 = table.getRow(3);
	ASSERT_NE(row3, nullptr);
	// Asking for index 3 grows the table to 3 + 1 = 4 slots. Slots 0 to 2 stay null, and rowAt
	// reads them without creating a row.
	EXPECT_EQ(table.rowCount(), 4);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(table.rowAt(i), nullptr) << i;
	EXPECT_EQ(table.getRow(3), row3);
	EXPECT_EQ(table.getRow(-1), nullptr);
}

// Buffers parked on several lists of several rows, pooled frames and workspaces all go with the
// table (ASan reports a leak otherwise).
TEST(CBucketTable, DestructionFreesBuffersFramesAndWorkspaces)
{
	std::vector<int> destroyed;
	auto* table = new CBucketTable;
	for (int r : {0, 2})
	{
		CAudioBufferCache* row = table->getRow(r);
		for (std::size_t bytes : {100u, 4096u, 65536u, 200000u})
			CAudioBufferCache::release(row->acquire(bytes));
		row->reserve(1024, 4);
	}
	table->reserveFrames(3);
	table->setWorkspace(CBucketTable::kFilterWorkspaceKey, zem::zemNew<CLoggingWorkspace>(&destroyed, 1));
	table->setWorkspace(7, zem::zemNew<CLoggingWorkspace>(&destroyed, 2));
	delete table;
	EXPECT_EQ(destroyed.size(), 2u);
}

TEST(CBucketTable, FramesAreRecycledAndCleared)
{
	CBucketTable table;
	table.reserveFrames(2);
	EXPECT_EQ(table.pooledFrameCount(), 2);
	MIRVOKernelFrame* a = table.acquireFrame();
	MIRVOKernelFrame* b = table.acquireFrame();
	EXPECT_EQ(table.pooledFrameCount(), 0);
	a->count = 17;
	a->arguments[2] = a;
	table.releaseFrame(a);
	MIRVOKernelFrame* again = table.acquireFrame();
	// The pool was empty before the release, so a is the one frame it can hand back. The values
	// written above must be gone by then, or a new user would start with a stale count and
	// pointer.
	EXPECT_EQ(again, a);
	EXPECT_EQ(again->count, 0);
	EXPECT_EQ(again->arguments[2], nullptr);
	// An empty pool makes a new frame.
	MIRVOKernelFrame* fresh = table.acquireFrame();
	EXPECT_NE(fresh, nullptr);
	for (MIRVOKernelFrame* frame : {again, b, fresh})
		table.releaseFrame(frame);
	EXPECT_EQ(table.pooledFrameCount(), 3);
}

TEST(CBucketTable, WorkspacesAreFoundByKeyAndReplaced)
{
	// Declared before the table and so destroyed after it: the workspace still held at the end
	// logs into this vector from the table's destructor.
	std::vector<int> destroyed;
	CBucketTable table;
	EXPECT_EQ(table.findWorkspace(CBucketTable::kFilterWorkspaceKey), nullptr);
	auto* first = zem::zemNew<CLoggingWorkspace>(&destroyed, 1);
	table.setWorkspace(CBucketTable::kFilterWorkspaceKey, first);
	EXPECT_EQ(table.findWorkspace(CBucketTable::kFilterWorkspaceKey), first);
	// Setting the pointer already held must leave the object alive, or the table would keep a
	// dangling pointer. A different pointer destroys the old workspace at once.
	table.setWorkspace(CBucketTable::kFilterWorkspaceKey, first);
	EXPECT_TRUE(destroyed.empty());
	table.setWorkspace(CBucketTable::kFilterWorkspaceKey, zem::zemNew<CLoggingWorkspace>(&destroyed, 2));
	EXPECT_EQ(destroyed, std::vector<int>{1});
	EXPECT_EQ(table.workspaceCount(), 1);
}

} // namespace
} // namespace ZEM_UNITY_ID
