/*
 * Puts queues of windows to a zem::CWindowCloser and checks when the requester hears
 * "perform-close-window" and when the queue is dropped or kept. CCloserTree loads a requester, a
 * closer and the views of one test. A queue is created, filled through addWindow and then started;
 * the closer asks each view, and CAnsweringView sends its answer back as an event on the closer,
 * during the question or later through reply(). Questions and the final "perform" go to g_heard in
 * the order they happen. That list is shared by the tests, so constructing a tree empties it.
 */
#include "UI/CWindowCloser.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/TestTags.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

ZEM_ERROR_SOURCE("tests/UI/CWindowCloserTest");

using zem::CAttrMap;
using zem::CErrorChain;
using zem::CString;

// Global because the requester's handler captures nothing and the views must write into the same
// ordered list. Entries are "asked <short name>" and "perform".
std::vector<std::string> g_heard;

// A root view that answers "pre-close-window" as its "answer" attribute says: "confirm" at once
// (the default of every view), "deny" at once, "later" (keeps the question), "fail" (refuses it).
class CAnsweringView : public zem::CView
{
public:
	CErrorChain* onPreCloseWindow(CAttrMap& params) override
	{
		const std::string answer = zem_test::text(getAttrString("answer"));
		// Noted before the answer is chosen, so a refused or postponed question leaves its trace
		// too.
		g_heard.push_back("asked " + zem_test::text(getShortName()));
		// reply() needs both values after this call has returned. A test can also set them by hand
		// to answer for a queue that never asked this view.
		queueId = params.findValueCStr("queue-id")->getInt();
		closer = params.findValueCStr("window-closer")->getString();
		if (answer == "fail")
			return ZEM_ERROR(nullptr, "refused");
		if (answer == "later")
			return nullptr;
		// Any text other than "fail", "later" and "deny" ends up here as a confirmation.
		return reply(answer != "deny");
	}
	// Sends the answer to the closer found by its full name. The view must have been asked before,
	// or closer set by the test, because the target is used without a null check.
	CErrorChain* reply(bool confirm)
	{
		CAttrMap answer;
		answer.findOrInsertCStr("queue-id")->value.setInt(queueId);
		// The full name is what identifies the window: CCloserTree::queue() passes the same form
		// to addWindow.
		answer.findOrInsertCStr("window")->value.setFromString(getFullName());
		zem::CObject* target = findObject(closer);
		return target->runEvent(CString(confirm ? "confirm-close-window" : "deny-close-window"), answer);
	}

	std::int32_t queueId = 0;
	CString closer;
};

struct CCloserTree
{
	explicit CCloserTree(const std::string& body)
	{
		// Both tags must be registered before loadViewTree, whose XML uses them.
		zem_test::registerViewTag<CAnsweringView>("test:answering-view");
		zem_test::registerTag("test:close-requester", &zem_test::createObject<zem::CObject>,
			[](zem::CClassDescriptor& descriptor) {
				descriptor.bindEvent("perform-close-window", [](zem::CObject*) -> CErrorChain* {
					g_heard.push_back("perform");
					return nullptr;
				});
			});
		root = zem_test::loadViewTree("test/ui/closer.xml", "<test:close-requester name='requester'/>" + body,
			error, "<ui:window-closer name='window-closer'/>");
		// The tests compare whole lists, so nothing heard earlier may remain.
		g_heard.clear();
	}
	~CCloserTree()
	{
		if (root != nullptr)
			root->release();
	}
	// The destructor releases root, so a copy would release it a second time.
	CCloserTree(const CCloserTree&) = delete;
	CCloserTree& operator=(const CCloserTree&) = delete;

	zem::CWindowCloser& closer() const
	{
		return *zem_test::findIn<zem::CWindowCloser>(root, "ui.window-shared-data.window-closer");
	}
	CAnsweringView& view(const char* name) const { return *zem_test::findIn<CAnsweringView>(root, name); }
	CString name(const char* path) const { return root->findObject(CString(path))->getFullName(); }
	// A queue of the requester asking the named views in this order.
	std::int32_t queue(std::initializer_list<const char*> views) const
	{
		// The requester is stored by name, which lets a test name one that does not exist.
		const std::int32_t id = closer().createQueue(name("requester"));
		for (const char* view : views)
			closer().addWindow(id, name(view));
		return id;
	}

	// Declared first and so destroyed last, after the destructor body has released the tree.
	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	std::string error;
};

// None of the three answers while being asked, so the queue stays open after startQueue until a
// test calls reply().
const char kThreeViews[] = "<test:answering-view name='a' answer='later'/>"
						   "<test:answering-view name='b' answer='later'/>"
						   "<test:answering-view name='c' answer='later'/>";

// Queue 1 is empty, so starting it completes it. The next id is still 3, not the freed 1.
TEST(CWindowCloserTest, QueueIdsStartAtOneAndAreNeverReused)
{
	CCloserTree tree("");
	ASSERT_EQ("", tree.error);
	EXPECT_EQ(1, tree.queue({}));
	EXPECT_EQ(2, tree.queue({}));
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(1)));
	EXPECT_EQ(3, tree.queue({}));
}

// With nobody to wait for, the requester is told within startQueue itself.
TEST(CWindowCloserTest, QueueWithoutWindowsCompletesAtOnce)
{
	CCloserTree tree("");
	ASSERT_EQ("", tree.error);
	const std::int32_t id = tree.queue({});
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
	EXPECT_EQ(std::vector<std::string>{"perform"}, g_heard);
	EXPECT_FALSE(tree.closer().hasQueue(id));
}

// The views are queued as b, a, against their order in the tree, and are asked in queue order. The
// answer of b arrives while startQueue is still running and must not complete the queue, as a has
// not been asked yet.
TEST(CWindowCloserTest, ImmediateConfirmationsFinishInsideStartQueue)
{
	CCloserTree tree("<test:answering-view name='a' answer='confirm'/><test:answering-view name='b' answer='confirm'/>");
	ASSERT_EQ("", tree.error);
	const std::int32_t id = tree.queue({"b", "a"});
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
	EXPECT_EQ((std::vector<std::string>{"asked b", "asked a", "perform"}), g_heard);
	EXPECT_EQ(id, tree.view("a").queueId);
	EXPECT_EQ(tree.closer().getFullName(), tree.view("a").closer);
	EXPECT_FALSE(tree.closer().hasQueue(id));
}

// Answers come in another order than the questions. If the closer merely counted them, c, a and a
// would make three and complete the queue while b is still silent.
TEST(CWindowCloserTest, LaterAnswersCompleteTheQueueWhenAllHaveConfirmed)
{
	CCloserTree tree(kThreeViews);
	ASSERT_EQ("", tree.error);
	const std::int32_t id = tree.queue({"a", "b", "c"});
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
	g_heard.clear();
	// A second answer of one window replaces its first.
	EXPECT_EQ("", zem_test::takeText(tree.view("c").reply(true)));
	EXPECT_EQ("", zem_test::takeText(tree.view("a").reply(true)));
	EXPECT_EQ("", zem_test::takeText(tree.view("a").reply(true)));
	EXPECT_TRUE(g_heard.empty());
	EXPECT_EQ("", zem_test::takeText(tree.view("b").reply(true)));
	EXPECT_EQ(std::vector<std::string>{"perform"}, g_heard);
	// A confirmation of a completed queue does nothing.
	EXPECT_EQ("", zem_test::takeText(tree.view("b").reply(true)));
	EXPECT_EQ(std::vector<std::string>{"perform"}, g_heard);
}

TEST(CWindowCloserTest, AnyDenialDropsTheQueue)
{
	struct CCase
	{
		const char* denier;
		std::vector<const char*> confirmedFirst;
	};
	// The denial of "c" before "a" and "b" have answered drops the queue too.
	for (const CCase& testCase : {CCase{"a", {}}, CCase{"c", {}}, CCase{"b", {"a"}}, CCase{"c", {"a", "b"}}})
	{
		// A fresh tree for each case, since a denial uses up the queue.
		CCloserTree tree(kThreeViews);
		ASSERT_EQ("", tree.error);
		const std::int32_t id = tree.queue({"a", "b", "c"});
		EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
		for (const char* view : testCase.confirmedFirst)
			EXPECT_EQ("", zem_test::takeText(tree.view(view).reply(true)));
		EXPECT_EQ("", zem_test::takeText(tree.view(testCase.denier).reply(false)));
		EXPECT_FALSE(tree.closer().hasQueue(id)) << testCase.denier;
		// Late confirmations from all three views, the denier included, must not revive the
		// dropped queue.
		for (const char* view : {"a", "b", "c"})
			EXPECT_EQ("", zem_test::takeText(tree.view(view).reply(true)));
		// Counts "perform" alone because g_heard still holds the three "asked" entries.
		EXPECT_EQ(0, std::count(g_heard.begin(), g_heard.end(), "perform")) << testCase.denier;
	}
}

// Two stray answers: one from a view that is not in the queue, one for a queue id that does not
// exist. Both are denials, because a denial that counted would drop the queue and be noticed at
// once.
TEST(CWindowCloserTest, UnknownQueueOrWindowChangesNothing)
{
	CCloserTree tree(kThreeViews + std::string("<test:answering-view name='stranger' answer='later'/>"));
	ASSERT_EQ("", tree.error);
	const std::int32_t id = tree.queue({"a"});
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
	// The stranger was never asked, so its id and closer are filled in by hand.
	tree.view("stranger").queueId = id;
	tree.view("stranger").closer = tree.closer().getFullName();
	EXPECT_EQ("", zem_test::takeText(tree.view("stranger").reply(false)));
	tree.view("b").queueId = id + 7;
	tree.view("b").closer = tree.closer().getFullName();
	EXPECT_EQ("", zem_test::takeText(tree.view("b").reply(false)));
	EXPECT_TRUE(tree.closer().hasQueue(id));
	EXPECT_EQ("", zem_test::takeText(tree.view("a").reply(true)));
	EXPECT_EQ((std::vector<std::string>{"asked a", "perform"}), g_heard);
}

// An error from the first view ends the queue: b is not asked, the requester hears nothing and
// startQueue returns no error.
TEST(CWindowCloserTest, RefusedQuestionCancelsSilently)
{
	CCloserTree tree("<test:answering-view name='a' answer='fail'/><test:answering-view name='b' answer='confirm'/>");
	ASSERT_EQ("", tree.error);
	const std::int32_t id = tree.queue({"a", "b"});
	EXPECT_EQ("", zem_test::takeText(tree.closer().startQueue(id)));
	EXPECT_EQ(std::vector<std::string>{"asked a"}, g_heard);
	EXPECT_FALSE(tree.closer().hasQueue(id));
}

// Unlike a refused question, a name that leads to no object is returned as an error and the queue
// remains. The first queue fails on its second window, after a has confirmed; the other has no
// windows, so it can fail only on its requester.
TEST(CWindowCloserTest, MissingWindowOrRequesterIsReportedAndTheQueueStays)
{
	CCloserTree tree("<test:answering-view name='a' answer='confirm'/>");
	ASSERT_EQ("", tree.error);
	zem::CWindowCloser& closer = tree.closer();
	const std::int32_t lostWindow = tree.queue({"a"});
	closer.addWindow(lostWindow, CString("nowhere"));
	const std::int32_t lostRequester = closer.createQueue(CString("nowhere"));
	for (const std::int32_t id : {lostWindow, lostRequester})
	{
		// The closer's source name in the text shows that the error passed through the closer.
		EXPECT_NE(std::string::npos, zem_test::takeText(closer.startQueue(id), true).find("UI/CWindowCloser")) << id;
		EXPECT_TRUE(closer.hasQueue(id)) << id;
	}
	EXPECT_EQ(0, std::count(g_heard.begin(), g_heard.end(), "perform"));
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
