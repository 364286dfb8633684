/*
 * Raises events between objects in a small tree and records which listeners' handlers ran, in what
 * order and with which parameters. Listeners subscribe to a sender by its full name, and the
 * registry at the root calls them, either at once or, through the bridge "ui", when the main loop
 * next runs. Many tests release objects or change subscriptions from inside a handler, since the
 * dispatch must survive that. The handlers append to one shared list, which SetUp() clears.
 */
#include "Core/CEventRegistry.h"

#include "Core/CObject.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIEventBridge.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CString;
using zem_test::CLogCapture;
using zem_test::text;
using zem_test::trimmed::takeText;

namespace {

// Gives "-" for a missing parameter, which the recorded calls thus show apart from an empty value.
std::string param(CAttrMap& params, const char* name)
{
	zem::CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? text(value->getString()) : "-";
}

// What the listeners' handlers saw, in order.
std::vector<std::string> calls;

// An object whose handlers record their calls. Tests set action to do something during "on-ping"
// and failWith to make that handler return an error afterwards.
class CListener : public zem::CObject
{
public:
	static zem::CObject* create() { return zem::zemNew<CListener>(); }

	static void registerHandlers(CClassDescriptor& descriptor)
	{
		// The base handlers are registered first, then this class adds its own two. The casts in
		// the first handler hold because the "test:listener" tag creates its objects through
		// create().
		zem::CObject::registerHandlers(descriptor);
		descriptor.bindEventParams("on-ping", [](zem::CObject* object, CAttrMap& params) {
			return static_cast<CListener*>(object)->onPing(params);
		});
		descriptor.bindEvent("on-plain", [](zem::CObject* object) -> CErrorChain* {
			calls.push_back(text(object->getFullName()) + " plain");
			return nullptr;
		});
	}

	// Records a line such as "ui.a ping 1": the listener's full name, the event and the parameter
	// n. This comes before the action runs, as the name can no longer be asked for once the object
	// is released. After the action no member is touched, for the same reason.
	CErrorChain* onPing(CAttrMap& params)
	{
		calls.push_back(text(getFullName()) + " " + param(params, "event-name") + " " + param(params, "n"));
		// Copies: the action may release this object.
		const char* failure = failWith;
		if (std::function<void(CAttrMap&)> run = action)
			run(params);
		if (failure != nullptr)
			return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString(failure));
		return nullptr;
	}

	std::function<void(CAttrMap&)> action;
	const char* failWith = nullptr;
};

// Makes the tags known that add() uses. It runs before every test of the fixture, so it is
// repeated within one process.
void registerTestTags()
{
	// As the application does for plain objects.
	zem::CObject::registerHandlers(CClassRegistry::objectDescriptor());
	zem_test::registerTag("test:listener", &CListener::create, &CListener::registerHandlers);
	zem_test::registerTag("test:bridge", &zem_test::createObject<zem::CStdEventBridge>, &zem::CObject::registerHandlers);
}

// A root with a registry, the editor's bridge "ui" and the main loop the bridge posts to.
class CEventRegistry : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerTestTags();
		calls.clear();
		ASSERT_EQ(loop.init(), nullptr);
		// In place before the bridge object is created below, as bridged events are posted to the
		// main loop.
		zem::CMainLoop::setMain(&loop);
		registry = zem::zemNew<zem::CEventRegistry>();
		root = zem::zemNew<zem::CObject>();
		root->initRoot(registry);
		ui = add(root, "ui", "test:bridge");
	}

	void TearDown() override
	{
		// Releasing the root takes the tree with it, while the loop is still set as the main one;
		// the loop member itself is destroyed later, with the fixture.
		root->release();
		zem::CMainLoop::setMain(nullptr);
	}

	// Creates a child by its tag and reports a failure without stopping the test. The child's full
	// name is built from the path, as in "ui.a", with the root's own name left out.
	zem::CObject* add(zem::CObject* parent, const char* name, const char* tag = "test:listener")
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}

	// The cast is valid because the default tag of add() creates a CListener. The object hangs
	// below the bridge, which it needs in order to be called.
	CListener* listener(const char* name) { return static_cast<CListener*>(add(ui, name)); }

	static CAttrMap numbered(int n)
	{
		CAttrMap params;
		params.findOrInsertCStr("n")->value.setInt(n);
		return params;
	}

	zem::CMainLoop loop;
	zem::CEventRegistry* registry = nullptr;
	zem::CObject* root = nullptr;
	zem::CObject* ui = nullptr;
};

} // namespace

TEST_F(CEventRegistry, RunEventFindsTheHandlerByName)
{
	CListener* a = listener("a");
	EXPECT_EQ(takeText(a->runEvent(CString("nothing"))), "Unknown event 'nothing'.");
	// The form without parameters gives a handler that takes them an empty map.
	EXPECT_EQ(takeText(a->runEvent(CString("on-ping"))), "");
	EXPECT_EQ(takeText(a->runEvent(CString("on-plain"))), "");
	// A direct run sets neither "event-name" nor n, hence the two dashes.
	EXPECT_EQ(calls, (std::vector<std::string>{"ui.a - -", "ui.a plain"}));
}

TEST_F(CEventRegistry, ListenObjectNeedsAKnownHandler)
{
	CListener* a = listener("a");
	CLogCapture log;
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-missing"));
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Event handler 'on-missing' not found in listenObject(). // ui.a"}));
	EXPECT_FALSE(a->isListening(CString("ui.s"), CString("ping")));
	// The refused subscription must not leave an entry for the sender behind.
	EXPECT_EQ(registry->senderCount(), 0);
}

TEST_F(CEventRegistry, SubscriptionBeforeTheSenderExistsAndTwiceGivesOneCall)
{
	CListener* a = listener("a");
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	// Raised by ui itself, whose name is not "ui.s", so the subscription does not match.
	EXPECT_EQ(takeText(ui->raiseEvent(CString("ping"), false)), "");
	EXPECT_TRUE(calls.empty());

	zem::CObject* sender = add(ui, "s", "core:object");
	CAttrMap params = numbered(1);
	EXPECT_EQ(takeText(sender->raiseEventParams(CString("ping"), params, false)), "");
	// Raising the event adds the sender's name to the caller's own map.
	EXPECT_EQ(param(params, "sender"), "ui.s");
	EXPECT_EQ(calls, (std::vector<std::string>{"ui.a ping 1"}));

	// One call undoes both subscriptions, since the second was no more than a repeat of the first.
	a->unlistenObject(CString("ui.s"), CString("ping"));
	EXPECT_EQ(registry->senderCount(), 0);
	EXPECT_EQ(takeText(sender->raiseEvent(CString("ping"), false)), "");
	EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CEventRegistry, ListenersOutsideABridgeAreNotCalled)
{
	// Its parent is the root, so there is no bridge above it. The names do match, with "s" as
	// sender, and still no call may come.
	zem::CObject* outside = add(root, "outside");
	outside->listenObject(CString("s"), CString("ping"), CString("on-ping"));
	zem::CObject* sender = add(root, "s", "core:object");
	EXPECT_EQ(takeText(sender->raiseEvent(CString("ping"), false)), "");
	EXPECT_TRUE(calls.empty());
}

TEST_F(CEventRegistry, AHandlerThatUnsubscribesAnotherPreventsItsCall)
{
	CListener* a = listener("a");
	CListener* b = listener("b");
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	b->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	// Listeners are served by object identity: whichever comes first stops the other.
	a->action = [&](CAttrMap&) { b->unlistenObject(CString("ui.s"), CString("ping")); };
	b->action = [&](CAttrMap&) { a->unlistenObject(CString("ui.s"), CString("ping")); };
	zem::CObject* sender = add(ui, "s", "core:object");
	EXPECT_EQ(takeText(sender->raiseEvent(CString("ping"), false)), "");
	// The order of a and b is not fixed, so the test counts the calls and does not say which of
	// the two ran.
	EXPECT_EQ(calls.size(), 1u);
	// The call that was withdrawn must not stay behind as pending.
	EXPECT_EQ(registry->pendingCallCount(CString("ui.s")), 0);

	// A listener released from a handler is not called either.
	CListener* c = listener("c");
	CListener* d = listener("d");
	c->listenObject(CString("ui.s"), CString("pong"), CString("on-ping"));
	d->listenObject(CString("ui.s"), CString("pong"), CString("on-ping"));
	calls.clear();
	// The pointer is cleared along with the release, so that even if both actions ran, neither
	// would touch an object already gone.
	c->action = [&](CAttrMap&) { if (d != nullptr) { d->release(); d = nullptr; } };
	d->action = [&](CAttrMap&) { if (c != nullptr) { c->release(); c = nullptr; } };
	EXPECT_EQ(takeText(sender->raiseEvent(CString("pong"), false)), "");
	EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CEventRegistry, AListenerMayReleaseTheSenderDuringItsEvent)
{
	CListener* a = listener("a");
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	zem::CObject* sender = add(ui, "s", "core:object");
	// The sender goes away while its own raiseEvent() is still running further up the stack.
	a->action = [&](CAttrMap&) { sender->release(); };
	a->failWith = "failed";
	// The failure still names the sender that is gone by then.
	EXPECT_EQ(takeText(sender->raiseEvent(CString("ping"), false)), "failed");
	EXPECT_EQ(calls, (std::vector<std::string>{"ui.a ping -"}));
	EXPECT_EQ(ui->findChild(CString("s")), nullptr);
}

// A failing handler that releases its listener, or the listener's parent, leaves the error
// to be reported without the listener: directly and through the bridge.
TEST_F(CEventRegistry, AHandlerMayReleaseItsListenerAndFail)
{
	struct Case
	{
		bool throughBridge;
		bool releaseParent;
	};
	for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
	{
		SCOPED_TRACE(std::string(c.throughBridge ? "bridged" : "direct") + (c.releaseParent ? ", parent" : ""));
		calls.clear();
		zem::CObject* holder = add(ui, "holder", "core:object");
		// Placed one level deeper than listener() would put it, so that its parent can be released
		// without taking the bridge along.
		CListener* a = static_cast<CListener*>(add(holder, "a"));
		a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
		zem::CObject* sender = add(ui, "s", "core:object");
		zem::CObject* released = c.releaseParent ? holder : a;
		// Captured by value, as the pointer has to outlast this round's variables and the function
		// object stored in the listener. onPing() runs a copy of the action for the same purpose.
		a->action = [released](CAttrMap&) { released->release(); };
		a->failWith = "failed";
		CLogCapture log;
		const std::string raised = takeText(sender->raiseEvent(CString("ping"), c.throughBridge));
		if (c.throughBridge)
		{
			// The handler has not run yet when raiseEvent() returns, so there is no error to give
			// back. It runs in processReady(), and its error ends up in the log.
			EXPECT_EQ(raised, "");
			EXPECT_EQ(loop.processReady(), 1);
			ASSERT_FALSE(log.lines.empty());
			EXPECT_EQ(log.lines.front(), "failed");
		}
		else
			EXPECT_EQ(raised, "failed");
		EXPECT_EQ(calls, (std::vector<std::string>{"ui.holder.a ping -"}));
		EXPECT_EQ(ui->findObject(CString("holder.a")), nullptr);
		// If the listener alone was released, the holder is still there. Both names, "holder" and
		// "s", must be free again for the next round.
		if (!c.releaseParent)
			holder->release();
		sender->release();
	}
}

TEST_F(CEventRegistry, NestedDispatchKeepsEachEventsParameters)
{
	CListener* a = listener("a");
	CListener* b = listener("b");
	zem::CObject* sender = add(ui, "s", "core:object");
	a->listenObject(CString("ui.s"), CString("outer"), CString("on-ping"));
	b->listenObject(CString("ui.s"), CString("outer"), CString("on-ping"));
	a->listenObject(CString("ui.s"), CString("inner"), CString("on-ping"));
	// The first listener of the outer event raises the inner one; the outer event's other
	// listener, still pending, runs inside it and must see the outer event's parameters.
	bool raised = false;
	// Both guards are needed. Listener a also hears the inner event and would raise it again from
	// within, and without the flag each of the two outer listeners would raise it.
	auto raiseInner = [&](CAttrMap& params) {
		if (raised || param(params, "event-name") != "outer")
			return;
		raised = true;
		CAttrMap inner = numbered(2);
		EXPECT_EQ(takeText(sender->raiseEventParams(CString("inner"), inner, false)), "");
	};
	a->action = raiseInner;
	b->action = raiseInner;
	CAttrMap outer = numbered(1);
	EXPECT_EQ(takeText(sender->raiseEventParams(CString("outer"), outer, false)), "");
	// Two outer calls and one inner. If a comes first, it records outer 1 and raises the inner
	// event, during which b gets outer 1 and a gets inner 2. The order depends on object identity,
	// so the loop below counts instead of comparing a fixed list.
	ASSERT_EQ(calls.size(), 3u);
	int outerCalls = 0;
	for (const std::string& call : calls)
	{
		if (call.find(" outer ") != std::string::npos)
		{
			EXPECT_EQ(call.substr(call.size() - 2), " 1") << call;
			++outerCalls;
		}
		else
			EXPECT_EQ(call, "ui.a inner 2");
	}
	EXPECT_EQ(outerCalls, 2);
}

TEST_F(CEventRegistry, BridgedDeliveryNamesTheListener)
{
	CListener* a = listener("a");
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	std::string seen;
	a->action = [&](CAttrMap& params) {
		seen = param(params, "listener") + "|" + param(params, "listener-id") + "|" + param(params, "listener-proc");
	};
	zem::CObject* sender = add(ui, "s", "core:object");
	CAttrMap params = numbered(7);
	EXPECT_EQ(takeText(sender->raiseEventParams(CString("ping"), params, true)), "");
	// With true as last argument the event is merely posted; the handler runs once the loop is
	// processed.
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(loop.processReady(), 1);
	EXPECT_EQ(calls, (std::vector<std::string>{"ui.a ping 7"}));
	// The bridge adds the listener's name, its number and the handler to the parameters.
	EXPECT_EQ(seen, "ui.a|" + std::to_string(a->getListenerId()) + "|on-ping");
}

TEST_F(CEventRegistry, BridgedEventForAReplacedObjectIsDropped)
{
	CListener* a = listener("a");
	CAttrMap params;
	a->postBridgedEvent(CString("x"), CString("on-ping"), params);
	a->release();
	CListener* again = listener("a");
	// The new object has the same full name as the old one, so the name alone must not decide who
	// gets the event. The loop still counts the posted item as processed, but no handler runs.
	EXPECT_EQ(text(again->getFullName()), "ui.a");
	EXPECT_EQ(loop.processReady(), 1);
	EXPECT_TRUE(calls.empty());

	// An unknown handler named in a bridged event comes back as the bridge's error.
	CAttrMap unknown;
	again->postBridgedEvent(CString("x"), CString("on-nothing"), unknown);
	CLogCapture log;
	EXPECT_EQ(loop.processReady(), 1);
	ASSERT_FALSE(log.lines.empty());
	EXPECT_EQ(log.lines.front(), "Unknown event 'on-nothing'.");
}

TEST_F(CEventRegistry, ReleaseBridgedReleasesLater)
{
	zem::CObject* holder = add(ui, "holder", "core:object");
	zem::CObject* child = add(holder, "child", "core:object");
	child->releaseBridged();
	// The child stays in the tree until the loop runs, so code that is still using it can finish.
	EXPECT_EQ(holder->getChildCount(), 1);
	loop.processReady();
	EXPECT_EQ(holder->getChildCount(), 0);

	// Withdrawing the bridge drops what is still on its way.
	add(holder, "late", "core:object")->releaseBridged();
	EXPECT_EQ(zem::CUIEventBridge::waitingCount(), 1);
	ui->release();
	// The holder and its late child went with the bridge, so none of these pointers may be used
	// from here on.
	ui = nullptr;
	EXPECT_EQ(zem::CUIEventBridge::waitingCount(), 0);
	// The loop may still hold the wake-up for the dropped item and has to cope with the bridge
	// being gone.
	loop.processReady();
}

TEST_F(CEventRegistry, DispatchByNumberGoesThroughTheBridge)
{
	CListener* a = listener("a");
	a->listenObject(CString("ui.s"), CString("done"), CString("on-ping"));
	CAttrMap params = numbered(3);
	// Needs the registry's number and the sender's name, not a pointer; no object "ui.s" exists in
	// this test.
	EXPECT_EQ(takeText(zem::CEventRegistry::dispatchByNumber(root->getEventRegistryId(), CString("ui.s"),
				  CString("done"), params)),
		"");
	EXPECT_TRUE(calls.empty());
	loop.processReady();
	EXPECT_EQ(calls, (std::vector<std::string>{"ui.a done 3"}));
	// A registry that is gone is no error.
	EXPECT_EQ(zem::CEventRegistry::dispatchByNumber(0xFFFFFFF0u, CString("ui.s"), CString("done"), params), nullptr);
}

// Raises events on a second thread while this one runs the loop. Although the worker does not ask
// for the bridge, the handlers must run on the main thread, and in the order of raising.
ZEM_THREAD_TEST_F(CEventRegistry, ConcurrentEventsArriveOnTheMainLoopInOrder)
{
	CListener* a = listener("a");
	a->listenObject(CString("ui.s"), CString("ping"), CString("on-ping"));
	const std::thread::id mainThread = std::this_thread::get_id();
	bool offThread = false;
	// Once set, the flag stays set, so a single call on the wrong thread is enough to fail the
	// test.
	a->action = [&](CAttrMap&) { offThread = offThread || std::this_thread::get_id() != mainThread; };
	zem::CObject* sender = add(ui, "s", "core:object");
	constexpr int kEvents = 200;
	std::thread worker([&] {
		for (int i = 0; i < kEvents; ++i)
		{
			// The map ends with the iteration, perhaps before the handler has run, so the values
			// have to travel with the event.
			CAttrMap params = numbered(i);
			EXPECT_EQ(takeText(sender->raiseEventParams(CString("ping"), params, false)), "");
		}
	});
	// Ends when 200 calls are recorded. The list is read here without a lock, which relies on the
	// handlers running on this same thread.
	while (static_cast<int>(calls.size()) < kEvents)
		loop.pump(100'000'000);
	worker.join();
	// After the join nothing more can be posted, so this picks up any surplus call before the
	// exact count is checked.
	loop.processReady();
	ASSERT_EQ(static_cast<int>(calls.size()), kEvents);
	for (int i = 0; i < kEvents; ++i)
		EXPECT_EQ(calls[i], "ui.a ping " + std::to_string(i));
	EXPECT_FALSE(offThread);
}

} // namespace
} // namespace ZEM_UNITY_ID
