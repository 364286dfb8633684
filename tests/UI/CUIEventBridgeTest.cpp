/*
 * Posts numbered events at a UI object from several threads and checks that the main loop hands
 * each over once, on its own thread. The numbers travel from the posting threads through the
 * bridge object "ui" and the loop, which a fake host drives, to a handler that counts them in a
 * shared vector. The fixture installs the loop as the main loop before it builds the tree, and
 * releases the tree before it takes the loop away. Releasing the bridge must drop what still
 * waits.
 */
#include "UI/CUIEventBridge.h"

#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "UI/CStdEventBridge.h"
#include "support/ErrorText.h"
#include "support/FakeHostRunLoop.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

constexpr int kThreads = 8;
constexpr int kPostsPerThread = 200;

// Counts each delivered number; main thread only, like every handler behind the bridge.
std::vector<int> delivered;
// Recorded in the handler and asserted in the test body once the loop has run.
bool deliveredOffTheLoopThread = false;

class CCounter : public zem::CObject
{
public:
	static void registerHandlers(zem::CClassDescriptor& descriptor)
	{
		zem::CObject::registerHandlers(descriptor);
		descriptor.bindEventParams("on-count", [](zem::CObject*, zem::CAttrMap& params) -> zem::CErrorChain* {
			if (!zem::CMainLoop::main()->isLoopThread())
				deliveredOffTheLoopThread = true;
			// A count, not a flag, so a number delivered twice shows as 2; at() throws for a
			// number outside the vector.
			++delivered.at(static_cast<size_t>(params.findValueCStr("n")->getInt()));
			return nullptr;
		});
	}
};

class CUIEventBridgeOnAHostLoop : public ::testing::Test
{
protected:
	void SetUp() override
	{
		zem::CObject::registerHandlers(zem::CClassRegistry::objectDescriptor());
		zem_test::registerTag("test:counter", &zem_test::createObject<CCounter>, &CCounter::registerHandlers);
		zem_test::registerTag("test:bridge", &zem_test::createObject<zem::CStdEventBridge>, &zem::CObject::registerHandlers);
		ASSERT_EQ(nullptr, loop.init());
		zem::CMainLoop::setMain(&loop);
		root = zem::zemNew<zem::CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		ASSERT_EQ("", zem_test::takeText(root->addChild(zem::CString("test:bridge"), zem::CString("ui"), ui)));
		ASSERT_EQ("", zem_test::takeText(ui->addChild(zem::CString("test:counter"), zem::CString("counter"), counter)));
		// The vector outlives a test, so each one starts again from 1600 zeros.
		delivered.assign(kThreads * kPostsPerThread, 0);
		deliveredOffTheLoopThread = false;
	}
	void TearDown() override
	{
		root->release();
		zem::CMainLoop::setMain(nullptr);
	}

	void postFromThreads()
	{
		std::vector<std::thread> threads;
		for (int t = 0; t < kThreads; ++t)
			threads.emplace_back([this, t] {
				for (int i = 0; i < kPostsPerThread; ++i)
				{
					zem::CAttrMap params;
					// Thread t owns the block from t * 200 on: thread 3, post 5 sends 605, and no
					// two posts share a number.
					params.findOrInsertCStr("n")->value.setInt(t * kPostsPerThread + i);
					counter->postBridgedEvent(zem::CString("poster"), zem::CString("on-count"), params);
				}
			});
		for (std::thread& thread : threads)
			thread.join();
	}
	int deliveredCount() const
	{
		int sum = 0;
		for (int count : delivered)
			sum += count;
		return sum;
	}

	zem::CMainLoop loop;
	zem::CObject* root = nullptr;
	zem::CObject* ui = nullptr;
	zem::CObject* counter = nullptr;
};

} // namespace

TEST_F(CUIEventBridgeOnAHostLoop, PostsFromEightThreadsArriveOnceEachOnTheHostsThread)
{
	zem_test::CFakeHostRunLoop host(loop);
	postFromThreads();
	ASSERT_TRUE(host.runUntil([&] { return deliveredCount() == kThreads * kPostsPerThread; }));
	// The sum alone would also reach 1600 with one number lost and another doubled, so each slot
	// is compared.
	EXPECT_EQ(std::vector<int>(kThreads * kPostsPerThread, 1), delivered);
	EXPECT_FALSE(deliveredOffTheLoopThread);
	EXPECT_EQ(0, zem::CUIEventBridge::waitingCount());
}

TEST_F(CUIEventBridgeOnAHostLoop, NothingArrivesAfterTheTreeIsReleased)
{
	zem_test::CFakeHostRunLoop host(loop);
	postFromThreads();
	// Released before runUntil turns the loop, so the waiting count must fall to 0 through the
	// release itself.
	ui->release();
	EXPECT_EQ(0, zem::CUIEventBridge::waitingCount());
	// The loop still hears of the posts; none reaches anybody.
	host.runUntil([&] { return loop.queuedCount() == 0; });
	EXPECT_EQ(0, deliveredCount());
}

} // namespace
} // namespace ZEM_UNITY_ID
