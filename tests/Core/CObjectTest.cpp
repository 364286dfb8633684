/*
 * Checks the object tree: naming and lookup of children, attributes with references, bindings and
 * handlers, creation by tag, and release order. Each fixture test builds its tree under a fresh
 * root, and recorder objects write handler calls, deinit and deletion to one global event list
 * that the tests compare as a whole. Setting an attribute either queues its handler until postInit
 * or a deferred walk, or runs it at once. Errors come back as chains that the tests must take or
 * release. The shared object is global too, so teardown resets it for the next test.
 */
#include "Core/CObject.h"

#include "Audio/CAudioEnv.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CString;
using zem_test::CLogCapture;
using zem_test::text;
using zem_test::trimmed::takeText;

namespace {

// What the recorder's handlers and lifecycle saw, in order.
std::vector<std::string> events;

// An object whose attributes "a", "b", "c", "x" and "fail" have handlers that record calls.
class CRecorder : public zem::CObject
{
public:
	static zem::CObject* create() { return zem::zemNew<CRecorder>(); }

	// Writes the short name and the new value, such as "r:3", so the order of the events shows
	// which setting was handled when. Null means success.
	static CErrorChain* record(zem::CObject* object, CAttrValue& value)
	{
		events.push_back(text(object->getShortName()) + ":" + text(value.getString()));
		return nullptr;
	}

	// Records the call before failing, so a test can tell a handler that failed from one that was
	// not reached. The chain starts here with one message, and callers add their location lines
	// after it.
	static CErrorChain* fail(zem::CObject*, CAttrValue& value)
	{
		events.push_back("fail:" + text(value.getString()));
		return CErrorChain::add(nullptr, "tests/CRecorder", 1, CString(), CString("handler failed"));
	}

	static void registerHandlers(CClassDescriptor& descriptor)
	{
		// The base handlers go in first, so a recorder also answers what a plain object answers.
		zem::CObject::registerHandlers(descriptor);
		for (const char* name : {"a", "b", "c", "x"})
			descriptor.bindAttr(name, &record);
		descriptor.bindAttr("fail", &fail);
	}

	CErrorChain* deinit() override
	{
		// Recorded before the base deinit, so this entry comes ahead of anything that call sets
		// off.
		events.push_back("deinit " + text(getFullName()));
		return zem::CObject::deinit();
	}

	// The base part is still intact while this body runs, so the full name can still be read.
	~CRecorder() override { events.push_back("delete " + text(getFullName())); }
};

// Stands for a creator that fails, so that addChild has to report the null itself.
zem::CObject* createNothing()
{
	return nullptr;
}

// Registers the test tags once per process.
void registerTestTags()
{
	// SetUp calls this before each test and there is no guard here, so repeated registration is
	// left to registerTag.
	zem_test::registerTag("test:recorder", &CRecorder::create, &CRecorder::registerHandlers);
	zem_test::registerTag("test:audio-env", &zem_test::createObject<zem::CAudioEnv>, &zem::CObject::registerHandlers);
	zem_test::registerTag("test:nothing", &createNothing, nullptr);
}

class CObject : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerTestTags();
		events.clear();
		root = zem::zemNew<zem::CObject>();
		// Makes this parentless object the root of the tree; paths and full names in the tests
		// start below it.
		root->initRoot();
	}

	void TearDown() override
	{
		root->release();
		// A test may leave the global pointing at its root, which is gone by now; without the
		// reset the next test would start with a stale shared object.
		zem::CObject::setSharedObject(nullptr);
	}

	// Adds a child and expects no error. The child comes back null if creation fails, so a caller
	// that goes on would use a null pointer.
	zem::CObject* add(zem::CObject* parent, const char* name, const char* tag = "core:object")
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}

	// With runNow false the handler is queued and the value is stored at once; with true the
	// handler runs inside this call.
	void set(zem::CObject* object, const char* name, const char* value, bool runNow = false)
	{
		EXPECT_EQ(takeText(object->setAttr(CString(name), CString(value), runNow)), "");
	}

	zem::CObject* root = nullptr;
};

} // namespace

TEST_F(CObject, ChildrenAreNumberedByBaseName)
{
	zem::CObject* p = add(root, "p");
	zem::CObject* p1 = add(root, "p");
	zem::CObject* p2 = add(root, "p");
	EXPECT_EQ(text(p->getFullName()), "p");
	EXPECT_EQ(text(p1->getFullName()), "p#1");
	EXPECT_EQ(text(p2->getFullName()), "p#2");

	// A bare "p" and "p#0" both mean the first child, "p#" means the one with the highest number,
	// and a suffix that is no number finds nothing.
	struct Case
	{
		const char* name;
		zem::CObject* expected;
	} cases[] = {{"p", p}, {"p#", p2}, {"p#1", p1}, {"p#2", p2}, {"p#0", p}, {"p#x", nullptr}, {"p#3", nullptr},
		{"q", nullptr}, {"", nullptr}};
	for (const Case& c : cases)
		EXPECT_EQ(root->findChild(CString(c.name)), c.expected) << c.name;

	p1->release();
	EXPECT_EQ(root->findChild(CString("p#1")), nullptr);
	// The freed number 1 is not handed out again: the next child continues after p#2, so an old
	// name cannot come to mean a new object.
	EXPECT_EQ(text(add(root, "p")->getFullName()), "p#3");

	zem::CObject* other = add(root, "other");
	// A requested number is kept when it is free: #0 gives the plain name and #5 jumps ahead. The
	// second #5 is taken and becomes 6, and the unreadable #x also gets the next number, 7.
	EXPECT_EQ(text(add(other, "p#0")->getFullName()), "other.p");
	EXPECT_EQ(text(add(other, "p#5")->getFullName()), "other.p#5");
	EXPECT_EQ(text(add(other, "p#5")->getFullName()), "other.p#6");
	EXPECT_EQ(text(add(other, "p#x")->getFullName()), "other.p#7");
	EXPECT_EQ(text(other->findChild(CString("p#6"))->getShortName()), "p#6");
	EXPECT_EQ(other->getChildCount(), 4);
}

TEST_F(CObject, ReleasedChildrenLeaveNoNames)
{
	zem::CObject* parent = add(root, "parent");
	// A "." in a requested name does not survive the full name; release still finds it.
	zem::CObject* dotted = add(parent, "x.y");
	add(parent, "x");
	dotted->release();
	EXPECT_EQ(parent->getChildCount(), 1);
	EXPECT_EQ(parent->findChild(CString("x.y")), nullptr);
	// Removing "x.y" must not take the entry of its sibling "x" with it.
	EXPECT_NE(parent->findChild(CString("x")), nullptr);
}

TEST_F(CObject, FindObjectByPath)
{
	// The tree is root > a > (b, b#1), with c below the first b. In the table a leading "." starts
	// at the object itself, each "^" climbs one level, and a path without either starts at the
	// root. That is why "c" asked from b finds nothing while "a.b.c" works from anywhere. Empty
	// parts are skipped, so "a..b#." is the last b under a.
	zem::CObject* a = add(root, "a");
	zem::CObject* b = add(a, "b");
	zem::CObject* b1 = add(a, "b");
	zem::CObject* c = add(b, "c");
	zem::CObject* sharedRoot = zem::zemNew<zem::CObject>();
	sharedRoot->initRoot();
	zem::CObject* sharedX = add(sharedRoot, "x");

	struct Case
	{
		zem::CObject* from;
		const char* path;
		zem::CObject* expected;
	} withoutShared[] = {
		{root, "", nullptr},
		{root, ".", root},
		{root, "^", nullptr},
		{b, ".", b},
		{b, "^", a},
		{b, "^^", root},
		{b, "^.b#1", b1},
		{b, ".c", c},
		{b, "c", nullptr},
		{c, "a.b.c", c},
		{c, "/a.b.c", c},
		{c, "a..b#.", b1},
		{c, "a.b#1", b1},
		{c, "a.b#2", nullptr},
		{c, "a.x.c", nullptr},
		{c, "^^.b#", b1},
		{root, "shared::x", nullptr},
	};
	for (const Case& t : withoutShared)
		EXPECT_EQ(t.from->findObject(CString(t.path)), t.expected) << t.path;

	// The same prefix gave null above while no shared object was set. Now the rest of the path is
	// looked up below sharedRoot, and an empty rest means sharedRoot itself.
	zem::CObject::setSharedObject(sharedRoot);
	EXPECT_EQ(c->findObject(CString("shared::x")), sharedX);
	EXPECT_EQ(c->findObject(CString("shared::")), sharedRoot);
	EXPECT_EQ(c->findObject(CString("shared::a")), nullptr);
	// Cleared before the release, so that no lookup can reach the released tree through the
	// global.
	zem::CObject::setSharedObject(nullptr);
	sharedRoot->release();

	// Two steps up from c: first b, then a.
	EXPECT_EQ(text(c->findObjectFullName(CString("^^"))), "a");
	EXPECT_EQ(text(c->findObjectFullName(CString("a.zz"))), "");
	EXPECT_TRUE(c->isInside(CString("a.b")));
	EXPECT_TRUE(c->isInside(CString("")));
	// An object is not inside itself; isSelfOrInside is the form that includes it.
	EXPECT_FALSE(c->isInside(CString("a.b.c")));
	EXPECT_TRUE(c->isSelfOrInside(CString("a.b.c")));
	// The name "a.b#1" begins with the text "a.b", but a match has to end at a whole name part, so
	// the second b is not inside the first.
	EXPECT_FALSE(b1->isInside(CString("a.b")));
}

TEST_F(CObject, ResolveFullNameForErrorTexts)
{
	zem::CObject* a = add(root, "a");
	zem::CObject* b = add(a, "b");
	// The name is worked out from the text, so it also comes out for objects that do not exist, as
	// error messages need. From b, ".q.r" becomes "a.b.q.r", and a "/" starts over at the root, so
	// ".c/a.b" is "a.b". A trailing dot or a climb above the root gives an empty name.
	struct Case
	{
		zem::CObject* from;
		const char* path;
		const char* expected;
	} cases[] = {
		{b, "a.b", "a.b"},
		{b, "a.zz.q", "a.zz.q"},
		{b, ".q.r", "a.b.q.r"},
		{b, "^", "a"},
		{root, "^", ""},
		{root, "", ""},
		{b, "a.b.", ""},
		{b, "zz", "zz"},
		{b, ".c/a.b", "a.b"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(text(c.from->resolveFullName(CString(c.path))), c.expected) << c.path;
}

TEST_F(CObject, DeferredHandlersRunLastSetFirstAndOnce)
{
	zem::CObject* r = add(root, "r", "test:recorder");
	set(r, "a", "1");
	set(r, "b", "2");
	set(r, "c", "3");
	set(r, "b", "4");
	set(r, "plain", "5");
	// Values are stored, but no handler may run before postInit. "plain" has no handler and so
	// leaves no event later either.
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(takeText(r->postInit()), "");
	// "b" keeps its place in the queue from its first setting and runs with its last value.
	EXPECT_EQ(events, (std::vector<std::string>{"r:3", "r:4", "r:1"}));
	EXPECT_EQ(r->getInitState(), zem::CObject::kPostInitialized);

	events.clear();
	set(r, "a", "now", true);
	EXPECT_EQ(events, (std::vector<std::string>{"r:now"}));
	// The immediate run left nothing queued, so this walk adds no second event.
	EXPECT_EQ(takeText(r->runDeferredAttrHandlers()), "");
	EXPECT_EQ(events.size(), 1u);
}

TEST_F(CObject, FailingDeferredHandlerKeepsTheRestForLater)
{
	zem::CObject* r = add(root, "r", "test:recorder");
	set(r, "a", "1");
	set(r, "fail", "2");
	set(r, "c", "3");
	// The queue holds a, fail, c and is walked from the back: c runs, fail stops the walk, and a
	// stays queued.
	CErrorChain* error = r->runDeferredAttrHandlers();
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(text(error->line(0)), "handler failed");
	// The walk adds its own location as the last line, ending with the object's name.
	EXPECT_NE(text(error->line(error->lineCount() - 1)).find(" ) // r"), std::string::npos);
	CErrorChain::release(error);
	EXPECT_EQ(events, (std::vector<std::string>{"r:3", "fail:2"}));

	// "a" was not reached: it runs on the next walk, and setting it again does not queue it twice.
	set(r, "a", "again");
	EXPECT_EQ(takeText(r->runDeferredAttrHandlers()), "");
	// The failed handler left the queue although it failed: it is not tried again.
	EXPECT_EQ(events, (std::vector<std::string>{"r:3", "fail:2", "r:again"}));
}

TEST_F(CObject, ReadOnlyObjectRefusesChildrenAndAttributes)
{
	zem::CObject* r = add(root, "r", "test:recorder");
	set(r, "a", "1");
	// Without a shared object, initChilds turns the object read-only; with one set, as for "s"
	// below, it stays writable.
	EXPECT_EQ(takeText(r->initChilds()), "");
	ASSERT_TRUE(r->isReadOnly()); // no shared tree exists

	// Starts non-null, so the later null check proves that a refused addChild clears its output.
	zem::CObject* child = root;
	CErrorChain* error = r->addChild(CString("core:object"), CString("x"), child);
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(text(error->line(0)), "Error adding child to read-only object.");
	EXPECT_NE(text(error->line(1)).find(" ) // r"), std::string::npos);
	CErrorChain::release(error);
	EXPECT_EQ(child, nullptr);
	EXPECT_EQ(r->getChildCount(), 0);

	// Unlike addChild, setting an attribute here is ignored without an error: the value stays 1
	// and even an immediate handler does not run.
	EXPECT_EQ(takeText(r->setAttr(CString("a"), CString("2"), true)), "");
	EXPECT_EQ(takeText(r->setAttrInt(CString("a"), 3, true)), "");
	EXPECT_EQ(r->getAttrInt("a"), 1);
	EXPECT_TRUE(events.empty());

	zem::CObject::setSharedObject(root);
	zem::CObject* s = add(root, "s");
	EXPECT_EQ(takeText(s->initChilds()), "");
	EXPECT_FALSE(s->isReadOnly());
	EXPECT_EQ(s->getInitState(), zem::CObject::kChildsInitialized);
}

TEST_F(CObject, CreationByTag)
{
	CLogCapture log;
	zem::CObject* r = add(root, "r", "test:recorder");
	EXPECT_NE(dynamic_cast<CRecorder*>(r), nullptr);
	EXPECT_EQ(text(r->getTag()), "test:recorder");
	EXPECT_TRUE(log.lines.empty());

	// A tag no table registers, whatever other tests of this process registered before.
	zem::CObject* parent = add(root, "parent", "test:unregistered");
	// Tags are compared with case, so this one is unknown and yields a plain object plus a log
	// line.
	zem::CObject* upper = add(parent, "u", "TEST:RECORDER");
	EXPECT_EQ(dynamic_cast<CRecorder*>(upper), nullptr);
	add(root, "t", "template");
	add(root, "content", "content");
	// "template" and "content" also have no creator of their own here, yet they add no log line.
	// The line for a nested child ends with its parent's name.
	EXPECT_EQ(log.lines,
		(std::vector<std::string>{"Creating CObject 'parent' (tag 'test:unregistered')",
			"Creating CObject 'u' (tag 'TEST:RECORDER') // parent"}));

	// A second creator for the same tag is refused, and the first stays in use, as the next check
	// shows.
	CErrorChain* twice = zem::CObject::registerCreator(CString("test:recorder"), &zem::CObject::create, CClassRegistry::addDescriptor());
	EXPECT_EQ(takeText(twice), "Creator for 'test:recorder' has already been registered.");
	EXPECT_NE(dynamic_cast<CRecorder*>(add(root, "r", "test:recorder")), nullptr);

	zem::CObject* child = root;
	EXPECT_EQ(takeText(root->addChild(CString("test:nothing"), CString("n"), child)),
		"Object of tag 'test:nothing' could not be created (child name 'n').");
	EXPECT_EQ(child, nullptr);
}

TEST_F(CObject, PlainObjectsAnswerOnlyReleaseChildBridged)
{
	zem::CObject::registerHandlers(CClassRegistry::objectDescriptor());
	const auto& handlers = CClassRegistry::objectDescriptor().eventHandlers;
	ASSERT_EQ(handlers.count(), 1);
	const zem::CEventHandler* handler = handlers.findValue(CString("release-child-bridged"));
	ASSERT_NE(handler, nullptr);
	EXPECT_TRUE(handler->takesParams);
	// The plain handler is null when takesParams is set, so a caller has to test that flag before
	// choosing which one to call.
	EXPECT_EQ(handler->handler, nullptr);

	zem::CObject* a = add(root, "a");
	add(a, "b");
	CAttrMap params;
	// The sender is a full name. It names the child b, so running the handler on a releases b.
	params.findOrInsertCStr("sender")->value.setFromString(CString("a.b"));
	EXPECT_EQ(takeText(handler->paramHandler(a, params)), "");
	EXPECT_EQ(a->getChildCount(), 0);
	// Never itself or an ancestor: the handler's caller still uses them.
	params.findOrInsertCStr("sender")->value.setFromString(CString("a"));
	EXPECT_EQ(takeText(handler->paramHandler(a, params)), "");
	EXPECT_EQ(root->findChild(CString("a")), a);
}

TEST_F(CObject, AttributeReferences)
{
	zem::CObject* a = add(root, "a");
	zem::CObject* b = add(a, "b");
	zem::CObject* target = add(root, "target");
	set(a, "inherited", "from-a");
	set(b, "own", "mine");
	set(b, "inner", "own");
	set(target, "size", "12");
	set(root, "name-of-b", "a.b");

	// References are read from b. A plain name is searched on the object and then up its
	// ancestors, "@" stops at the object itself, and "?" gives the text to use when nothing is
	// found. "/path name" reads from another object, with the same upward search: a.b has no own
	// "inherited" and gets it from a. Inner braces are resolved first, so {{inner}} becomes {own}
	// and then "mine". An unclosed brace leaves the whole text untouched.
	struct Case
	{
		const char* value;
		const char* expected;
	} cases[] = {
		{"{own}", "mine"},
		{"{inherited}", "from-a"},
		{"{@inherited}", ""},
		{"{@inherited?none}", "none"},
		{"{missing?d}", "d"},
		{"{missing}", ""},
		{"{own}-{inherited}", "mine-from-a"},
		{"{{inner}}", "mine"},
		{"{a} {", "{a} {"},
		{"{/target size}", "12"},
		{"{/target size}px", "12px"},
		{"{@/a inherited}", "from-a"},
		{"{@/a.b inherited?no}", "no"},
		{"{/a.b inherited}", "from-a"},
		{"{/target}", ""},
		{"{/nowhere size?9}", "9"},
		{"{/{name-of-b} own}", "mine"},
		{"{full-name}.c", "a.b.c"},
		{"{/shared::x y?z}", "z"},
	};
	for (const Case& c : cases)
	{
		set(b, "probe", c.value);
		EXPECT_EQ(text(b->getAttrString("probe")), c.expected) << c.value;
	}

	// The attribute being set: its earlier own value, else the inherited one.
	set(b, "inherited", "{}!");
	EXPECT_EQ(text(b->getAttrString("inherited")), "from-a!");
	set(b, "fresh", "{?def}");
	// Neither b nor an ancestor has "fresh" yet, so the default is used.
	EXPECT_EQ(text(b->getAttrString("fresh")), "def");
	set(target, "size", "{}{}");
	// Both empty references read the old value 12 before the new one replaces it.
	EXPECT_EQ(text(target->getAttrString("size")), "1212");
}

TEST_F(CObject, StoredTextIsTyped)
{
	// Text becomes an integer only if the number would print back the same: "042" and "0x2A" would
	// lose their form and stay strings. "0.5" stays a string too.
	struct Case
	{
		const char* value;
		CAttrValue::EType type;
	} cases[] = {{"42", CAttrValue::kInt}, {"-3", CAttrValue::kInt}, {"042", CAttrValue::kString},
		{"0x2A", CAttrValue::kString}, {"true", CAttrValue::kBool}, {"false", CAttrValue::kBool},
		{"0.5", CAttrValue::kString}, {"", CAttrValue::kEmpty}};
	for (const Case& c : cases)
	{
		set(root, "v", c.value);
		EXPECT_EQ(root->getAttrs().findValueCStr("v")->type(), c.type) << c.value;
	}
}

TEST_F(CObject, OutsideTextIsStoredLiterally)
{
	zem::CObject* a = add(root, "a");
	set(a, "secret", "hidden");
	// The literal setter stores braces as they are. Through set() this text would be expanded and
	// could read other objects' attributes.
	EXPECT_EQ(takeText(a->setAttrLiteral(CString("preset-name"), CString("{secret} {*/a secret}"), false)), "");
	EXPECT_EQ(text(a->getAttrString("preset-name")), "{secret} {*/a secret}");

	// A text that refers to itself stops expanding after a bounded number of steps.
	CLogCapture log;
	EXPECT_EQ(takeText(a->setAttrLiteral(CString("loop"), CString("{loop}{loop}"), false)), "");
	set(a, "grow", "x{loop}");
	EXPECT_LT(a->getAttrString("grow").length(), 1000);
	// Stopping the expansion is reported once, not once per step.
	EXPECT_EQ(log.lines.size(), 1u);
	// A text that is one whole reference takes the value as it is, references and all.
	set(a, "whole", "{loop}");
	EXPECT_EQ(text(a->getAttrString("whole")), "{loop}{loop}");
	EXPECT_EQ(log.lines.size(), 1u);

	// A value passed along a binding is not expanded again by the follower.
	zem::CObject* source = add(root, "source");
	zem::CObject* follower = add(root, "follower");
	set(follower, "name", "{*/source title}");
	// The title is set after the binding exists, so its text reaches the follower by the update
	// and not by the first lookup.
	EXPECT_EQ(takeText(source->setAttrLiteral(CString("title"), CString("{secret}"), false)), "");
	EXPECT_EQ(text(follower->getAttrString("name")), "{secret}");
}

TEST_F(CObject, LiveBindingFollowsTheSource)
{
	zem::CObject* style = add(root, "style");
	zem::CObject* panel = add(root, "panel");
	zem::CObject* r = add(panel, "r", "test:recorder");
	set(style, "color", "red");
	set(r, "a", "{*/style color}");
	set(r, "x", "{*style color}"); // a child of an ancestor
	EXPECT_EQ(text(r->getAttrString("a")), "red");
	EXPECT_EQ(text(r->getAttrString("x")), "red");

	set(r, "b", "{*missing color}");
	set(r, "c", "{*/style}");
	// A missing source object, or a path without an attribute name, gives an empty value and no
	// error.
	EXPECT_EQ(text(r->getAttrString("b")), "");
	EXPECT_EQ(text(r->getAttrString("c")), "");

	// "x" took the later binding of style.color; changes reach it with its handler run at once.
	events.clear();
	set(style, "color", "blue");
	EXPECT_EQ(events, (std::vector<std::string>{"r:blue"}));
	EXPECT_EQ(text(r->getAttrString("x")), "blue");
	// "a" bound the same source first and lost it to "x", so it keeps the value from when it was
	// set.
	EXPECT_EQ(text(r->getAttrString("a")), "red");

	// Release has to drop the binding as well, or the next change of the color would call into a
	// deleted object.
	r->release();
	events.clear();
	set(style, "color", "green");
	EXPECT_TRUE(events.empty());
}

TEST_F(CObject, BindingCycleEnds)
{
	CLogCapture log;
	zem::CObject* one = add(root, "one");
	zem::CObject* two = add(root, "two");
	set(one, "v", "{*/two v}");
	set(two, "v", "{*/one v}");
	set(one, "v", "x");
	// Each object follows the other, so a change could go round forever. The value must still
	// arrive, set() must return, and the log must mention the cycle.
	EXPECT_EQ(text(two->getAttrString("v")), "x");
	EXPECT_FALSE(log.lines.empty());
}

TEST_F(CObject, ReleaseRunsLastChildFirst)
{
	zem::CObject* parent = add(root, "p", "test:recorder");
	zem::CObject* first = add(parent, "first", "test:recorder");
	add(first, "inner", "test:recorder");
	add(parent, "second", "test:recorder");
	parent->release();
	// The parent is deinitialized first and deleted last. In between its children go from the
	// newest to the oldest, and each subtree is finished before the next sibling starts: second is
	// deleted before first begins.
	EXPECT_EQ(events,
		(std::vector<std::string>{"deinit p", "deinit p.second", "delete p.second", "deinit p.first",
			"deinit p.first.inner", "delete p.first.inner", "delete p.first", "delete p"}));
	EXPECT_EQ(root->getChildCount(), 0);
	EXPECT_EQ(root->findChild(CString("p")), nullptr);
}

TEST_F(CObject, TypedAttributes)
{
	zem::CObject* a = add(root, "plugin");
	zem::CObject* m = add(a, "modMain");
	EXPECT_EQ(text(m->getShortName()), "modMain");
	EXPECT_EQ(text(a->getShortName()), "plugin");
	EXPECT_EQ(text(root->getShortName()), "");

	set(m, "half", "0.5");
	// The stored text "0.5" is converted on reading: cut to 0 as an integer, but true as a bool
	// because the value is not zero.
	EXPECT_EQ(m->getAttrInt("half"), 0);
	EXPECT_EQ(m->getAttrDouble("half"), 0.5);
	EXPECT_TRUE(m->getAttrBool("half"));
	EXPECT_EQ(takeText(m->setAttrInt(CString("three"), 3, false)), "");
	EXPECT_EQ(text(m->getAttrString("three")), "3");
	// An integer is not turned into a pointer, and a pointer has no text: both mismatches read as
	// empty.
	EXPECT_EQ(m->getAttrPtr("three"), nullptr);
	EXPECT_EQ(takeText(m->setAttrPtr(CString("ptr"), a, false)), "");
	EXPECT_EQ(m->getAttrPtr("ptr"), a);
	EXPECT_EQ(text(m->getAttrString("ptr")), "");
	EXPECT_EQ(takeText(m->setAttrDouble(CString("scale"), 1.25, false)), "");
	// A double is written as text with four decimals.
	EXPECT_EQ(text(m->getAttrString("scale")), "1.2500");
	EXPECT_EQ(m->getAttrInt("missing"), 0);
	EXPECT_FALSE(m->getAttrBool("missing"));
	// An empty name is accepted without an error, but nothing is stored under it.
	EXPECT_EQ(takeText(m->setAttrInt(CString(""), 3, false)), "");
	EXPECT_FALSE(m->hasAttr(""));

	zem::CObject* r = add(root, "r", "test:recorder");
	EXPECT_EQ(takeText(r->setAttrInt(CString("a"), 1, false)), "");
	EXPECT_EQ(takeText(r->setAttrInt(CString("a"), 2, false)), "");
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(takeText(r->postInit()), "");
	// Two typed settings queue one run, which sees the later value, as with text.
	EXPECT_EQ(events, (std::vector<std::string>{"r:2"}));

	// A failing handler run at once: its chain, then this file's location with the object.
	CErrorChain* error = r->setAttrInt(CString("fail"), 1, true);
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(text(error->line(0)), "handler failed");
	EXPECT_NE(text(error->line(error->lineCount() - 1)).find("Core/CObject( "), std::string::npos);
	CErrorChain::release(error);
}

TEST_F(CObject, LookupMessagesAndCheckedCasts)
{
	zem::CObject* plugin = add(root, "plugin");
	auto* env = dynamic_cast<zem::CAudioEnv*>(add(plugin, "audio-env", "test:audio-env"));
	ASSERT_NE(env, nullptr);
	zem::CObject* user = add(plugin, "user");
	set(user, "env", "plugin.audio-env");
	set(user, "other", "plugin.user");
	set(user, "gone", "plugin.nothing.x");

	zem::CAudioEnv* found = nullptr;
	EXPECT_EQ(takeText(user->findObjectByAttr(CString("env"), found, true)), "");
	EXPECT_EQ(found, env);
	// Starts non-null to show that an optional, missing attribute sets the output to null without
	// an error.
	zem::CObject* plain = root;
	EXPECT_EQ(takeText(user->findObjectByAttr(CString("missing"), plain, false)), "");
	EXPECT_EQ(plain, nullptr);
	// The same for a typed lookup: an empty attribute is no class mismatch.
	zem::CAudioEnv* typed = env;
	EXPECT_EQ(takeText(user->findObjectByAttr(CString("missing"), typed, false)), "");
	EXPECT_EQ(typed, nullptr);

	struct Case
	{
		const char* attr;
		bool required;
		const char* message;
	} cases[] = {
		{"missing", true, "Object name attribute 'missing' cannot be empty at plugin.user."},
		{"gone", true,
			"Name attribute 'gone' refers to a non-existent object 'plugin.nothing.x' ('plugin.nothing.x') at plugin.user."},
		{"other", false,
			"Name attribute 'other' refers to object 'plugin.user' ('plugin.user') of incompatible type at plugin.user."},
	};
	for (const Case& c : cases)
	{
		// Reset each round, so that an output left alone can be told from one that was cleared.
		found = env;
		CErrorChain* error = user->findObjectByAttr(CString(c.attr), found, c.required);
		ASSERT_NE(error, nullptr) << c.attr;
		EXPECT_EQ(text(error->line(0)), c.message);
		EXPECT_NE(text(error->line(1)).find("Core/CObject( "), std::string::npos);
		EXPECT_NE(text(error->line(1)).find(" ) // plugin.user"), std::string::npos);
		CErrorChain::release(error);
		// A missing object leaves the output alone; an empty name or a wrong class clears it.
		EXPECT_EQ(found, std::string(c.attr) == "gone" ? env : nullptr) << c.attr;
	}

	// The path starts at user, climbs to plugin and goes down to its child.
	EXPECT_EQ(takeText(user->findObjectChecked(CString("^.audio-env"), found)), "");
	EXPECT_EQ(found, env);
	EXPECT_EQ(takeText(user->findObjectChecked(CString(".x"), found)),
		"Unable to find object '.x' ('plugin.user.x') at plugin.user.");
	EXPECT_EQ(found, env);
	EXPECT_EQ(takeText(user->findObjectChecked(CString("plugin"), found)),
		"Incompatible type of object 'plugin' ('plugin') at plugin.user.");
	// The object was found but is no audio env, so the output is cleared, whereas the missing
	// object above left it alone.
	EXPECT_EQ(found, nullptr);
	zem::CView* view = nullptr;
	EXPECT_NE(takeText(user->findObjectChecked(CString("plugin.audio-env"), view)), "");
	zem::CObject* any = nullptr;
	EXPECT_EQ(takeText(user->findObjectChecked(CString("plugin.audio-env"), any)), "");
	// A CObject output takes an object of a derived class, so no type error arises here.
	EXPECT_EQ(any, env);
}

} // namespace
} // namespace ZEM_UNITY_ID
