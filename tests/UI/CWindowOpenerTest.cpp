/*
 * Checks when a zem::CWindowOpener creates a requested window, whom it tells, and what remains
 * queued when it cannot. COpenerTree loads two templates, an owner view, a recording renderer and
 * an object named "closing" that requests can wait for. A test queues requests through open(),
 * then moves g_clock or releases "closing" and calls onUpdateTimer() itself, so no real time has
 * to pass. Events reaching the owner or the renderer are collected in g_events; constructing a
 * tree resets both globals.
 */
#include "UI/CWindowOpener.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/TestTags.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using zem::CAttrMap;
using zem::CErrorChain;
using zem::CString;
using zem_test::CRecordedEvent;

// One list for the owner views and the renderer, so that the order between the two can be checked.
std::vector<CRecordedEvent> g_events;
// The opener's time in seconds, moved forward by the tests.
double g_clock = 100.0;

// Replaces the time source alone; queueing, waiting and creating stay those of zem::CWindowOpener.
class CClockedOpener : public zem::CWindowOpener
{
protected:
	double now() const override { return g_clock; }
};

// An owner view that records what the opener tells it and the error windows it is asked for.
class COwnerView : public zem::CView
{
public:
	CErrorChain* onPopupCreated(CAttrMap& params) override
	{
		g_events.push_back(zem_test::recordEvent("popup-created", &params));
		return nullptr;
	}
	CErrorChain* onPopupToggle(CAttrMap& params) override
	{
		g_events.push_back(zem_test::recordEvent("popup-toggle", &params));
		return nullptr;
	}
};

struct COpenerTree
{
	COpenerTree()
	{
		zem_test::registerFakeWindowTags();
		zem_test::registerViewTag<COwnerView>("test:owner-view");
		zem_test::registerTag("test:clocked-opener", &zem_test::createObject<CClockedOpener>,
			[](zem::CClassDescriptor& descriptor) {
				// Takes over the whole descriptor of "ui:window-opener", so the clocked class is
				// bound like the real one. That tag must already be registered, as the lookup is
				// dereferenced.
				descriptor = *zem::CClassRegistry::findCreator(CString("ui:window-opener"))->descriptor;
			});
		zem_test::registerTag("test:popup-renderer", &zem_test::createObject<zem::CObject>,
			[](zem::CClassDescriptor& descriptor) {
				descriptor.bindEventParams("popup-changed", [](zem::CObject*, CAttrMap& params) -> CErrorChain* {
					g_events.push_back(zem_test::recordEvent("popup-changed", &params));
					return nullptr;
				});
			});
		// The first template makes an ordinary window, the second a popup through is-popup-window.
		// The timeout of 5 is the figure the clock steps in the tests are measured against.
		root = zem_test::loadViewTree("test/ui/opener.xml",
			"<template name='test:window'><core:object window='w1' kind='window'/></template>"
			"<template name='test:popup'><core:object window='w2' is-popup-window='1'/></template>"
			"<test:popup-renderer name='renderer'/>"
			"<test:owner-view name='main'><test:owner-view name='owner'/></test:owner-view>"
			"<core:object name='closing'/>",
			error, "<test:clocked-opener name='window-opener' wait-timeout='5' update-interval='0.2'/>");
		// The lookups below are dereferenced, so they run only on a tree that loaded without
		// error.
		if (root != nullptr && error.empty())
		{
			// Gives "main" the recording renderer as its window. The owner lies below "main" and
			// has no window attribute of its own.
			zem::CObject* renderer = root->findObject(CString("renderer"));
			EXPECT_EQ("", zem_test::takeText(root->findObject(CString("main"))->setAttr(
							  CString("window"), renderer->getFullName(), true)));
		}
		// Setup must leave no events behind, and an earlier test may have moved the clock.
		g_events.clear();
		g_clock = 100.0;
	}
	~COpenerTree()
	{
		if (root != nullptr)
			root->release();
	}
	// A copy would release the same root again.
	COpenerTree(const COpenerTree&) = delete;
	COpenerTree& operator=(const COpenerTree&) = delete;

	zem::CWindowOpener& opener() const
	{
		return *zem_test::findIn<zem::CWindowOpener>(root, "ui.window-shared-data.window-opener");
	}
	zem::CView& owner() const { return *zem_test::findIn(root, "main.owner"); }
	// Queues a request of the owner, waiting for waitFor when given.
	std::string open(const char* templateName, const char* name, const char* waitFor = "", bool showErrors = false,
		const char* kind = "") const
	{
		// Stays empty unless a kind is given, which lets a test tell the parameters of two
		// requests apart.
		CAttrMap params;
		if (*kind != '\0')
			params.findOrInsertCStr("kind")->value.setFromCString(kind);
		// Returns the error text, empty on success. The object to wait for is passed by full name,
		// and an empty name means no wait.
		return zem_test::takeText(opener().queueOpen(owner().getFullName(), CString(templateName), CString(name), params,
									  showErrors, *waitFor != '\0' ? root->findObjectFullName(CString(waitFor)) : CString()),
			true);
	}
	// A window is created as a child of the owner under the requested name, so null means it has
	// not been opened.
	zem::CObject* created(const char* name) const { return owner().findChild(CString(name)); }

	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	std::string error;
};

// Nothing to wait for means no queue entry and no poll timer remain after the call.
// "is-local-popup" is 0 because the template lacks is-popup-window, and "w1" is the template's own
// window attribute.
TEST(CWindowOpenerTest, RequestWithoutWaitOpensInTheSameCall)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "win"));
	ASSERT_NE(nullptr, tree.created("win"));
	ASSERT_EQ(1u, g_events.size());
	EXPECT_EQ("popup-created", g_events[0].name);
	EXPECT_EQ("0", g_events[0]["is-local-popup"]);
	EXPECT_EQ("w1", g_events[0]["window"]);
	EXPECT_EQ("test:window", g_events[0]["window-tag"]);
	EXPECT_EQ(0, tree.opener().getQueuedCount());
	EXPECT_EQ(nullptr, tree.opener().getPollTimer());
}

// The popup template brings a second event, and the renderer's must come first. Opener and popup
// are both given to it as full names.
TEST(CWindowOpenerTest, PopupTellsTheRendererBeforeTheOwner)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:popup", "pop"));
	ASSERT_EQ(2u, g_events.size());
	EXPECT_EQ("popup-changed", g_events[0].name);
	EXPECT_EQ(tree.owner().getFullName(), CString(g_events[0]["opener"].c_str()));
	EXPECT_EQ(tree.created("pop")->getFullName(), CString(g_events[0]["popup"].c_str()));
	EXPECT_EQ("popup-created", g_events[1].name);
	EXPECT_EQ("1", g_events[1]["is-local-popup"]);
}

// Owner and template together identify a request, so the second one takes over the entry with its
// own name, parameters and time.
TEST(CWindowOpenerTest, SecondRequestForOwnerAndTemplateReplacesTheFirst)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "first", "closing", false, "one"));
	// The first request was queued at 100, the second at 103. At 107 the first would be 7 s old
	// and past the timeout of 5, while the second is 4 s old and stays.
	g_clock += 3.0;
	EXPECT_EQ("", tree.open("test:window", "second", "closing", false, "two"));
	ASSERT_EQ(1, tree.opener().getQueuedCount());
	const zem::CWindowOpenRequest& request = *tree.opener().getQueued(0);
	EXPECT_EQ("second", zem_test::text(request.name));
	EXPECT_EQ("two", zem_test::text(request.params.findValueCStr("kind")->getString()));
	EXPECT_DOUBLE_EQ(g_clock, request.queuedAt);
	EXPECT_NE(nullptr, tree.opener().getPollTimer());
	// The wait restarted with the second request: 4 s later it still waits.
	g_clock += 4.0;
	EXPECT_EQ("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_EQ(1, tree.opener().getQueuedCount());
	EXPECT_TRUE(g_events.empty());
}

// The update is called directly, so the check on "tick" is what ties the timer to the opener.
TEST(CWindowOpenerTest, WaitingRequestOpensOnceTheObjectIsGone)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "win", "closing"));
	EXPECT_EQ(nullptr, tree.created("win"));
	ASSERT_NE(nullptr, tree.opener().getPollTimer());
	EXPECT_TRUE(tree.opener().isListening(tree.opener().getPollTimer()->getFullName(), CString("tick")));
	// Once released, the object is no longer found under its name, which ends the wait.
	tree.root->findObject(CString("closing"))->release();
	EXPECT_EQ("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_NE(nullptr, tree.created("win"));
	EXPECT_EQ(0, tree.opener().getQueuedCount());
	// The timer goes away together with the last waiting request.
	EXPECT_EQ(nullptr, tree.opener().getPollTimer());
}

// The limit itself still counts as waiting: at 105.0 the request is exactly 5 s old and stays, at
// 105.01 it is dropped. No window, event or error comes of it.
TEST(CWindowOpenerTest, RequestWaitingOnAStayingObjectIsDroppedAfterTheTimeout)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "win", "closing"));
	g_clock += 5.0;
	EXPECT_EQ("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_EQ(1, tree.opener().getQueuedCount());
	g_clock += 0.01;
	EXPECT_EQ("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_EQ(0, tree.opener().getQueuedCount());
	EXPECT_EQ(nullptr, tree.created("win"));
	EXPECT_TRUE(g_events.empty());
}

// With showErrors the owner gets the message as a "popup-toggle" event and the call returns no
// error.
TEST(CWindowOpenerTest, CreationErrorIsShownOrReturned)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:missing", "win", "", true));
	ASSERT_EQ(1u, g_events.size());
	EXPECT_EQ("popup-toggle", g_events[0].name);
	EXPECT_NE(std::string::npos, g_events[0]["title-message"].find("test:missing"));
	g_events.clear();
	// Without showErrors the same failure goes back to the caller and no event is sent. Owner and
	// template match the request before, so the two cannot add up in the queue.
	const std::string returned = tree.open("test:missing", "win");
	EXPECT_NE(std::string::npos, returned.find("test:missing"));
	EXPECT_NE(std::string::npos, returned.find("UI/CWindowOpener"));
	EXPECT_TRUE(g_events.empty());
	// The failed request stays for the next pass.
	EXPECT_EQ(1, tree.opener().getQueuedCount());
}

// Four different templates, because equal ones would replace each other.
TEST(CWindowOpenerTest, FailingRequestKeepsItselfAndTheRequestsAfterIt)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "w1", "closing"));
	EXPECT_EQ("", tree.open("test:missing", "w2", "closing"));
	EXPECT_EQ("", tree.open("test:popup", "w3", "closing"));
	EXPECT_EQ("", tree.open("test:other", "w4", "closing"));
	ASSERT_EQ(4, tree.opener().getQueuedCount());
	tree.root->findObject(CString("closing"))->release();
	// The pass opens w1 and stops at w2, whose template does not exist. w3 could be opened but
	// stays behind the failed request.
	EXPECT_NE("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_NE(nullptr, tree.created("w1"));
	ASSERT_EQ(3, tree.opener().getQueuedCount());
	// The order is kept: index 0 holds w2, index 1 holds w3 and index 2 holds w4.
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ("w" + std::to_string(i + 2), zem_test::text(tree.opener().getQueued(i)->name)) << i;
}

TEST(CWindowOpenerTest, RequestOfAVanishedOwnerIsDropped)
{
	COpenerTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.open("test:window", "win", "closing"));
	// From here on owner(), open() and created() must not be used, since they look up the released
	// view.
	tree.owner().release();
	// Ends the wait as well, so the missing owner is the one thing that keeps the window from
	// opening. The request then disappears without an error.
	tree.root->findObject(CString("closing"))->release();
	EXPECT_EQ("", zem_test::takeText(tree.opener().onUpdateTimer()));
	EXPECT_EQ(0, tree.opener().getQueuedCount());
	EXPECT_TRUE(g_events.empty());
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
