#include "Core/CTarget.h"

#include "Core/CEventRegistry.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "UI/CStdEventBridge.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CObject;
using zem::CString;
using zem_test::CLogCapture;
using zem_test::registerTag;
using zem_test::trimmed::takeText;

namespace {

// Holds references and counts the events they bring.
class COwner : public CObject
{
public:
	static CObject* create() { return zem::zemNew<COwner>(); }
	static void registerHandlers(CClassDescriptor& descriptor)
	{
		CObject::registerHandlers(descriptor);
		descriptor.bindEvent("changed", [](CObject* object) -> CErrorChain* {
			++static_cast<COwner*>(object)->changes;
			return nullptr;
		});
		descriptor.bindEvent("on-ping", [](CObject* object) -> CErrorChain* {
			++static_cast<COwner*>(object)->pings;
			return nullptr;
		});
	}
	int changes = 0;
	int pings = 0;
};

// The class the typed references look for.
class CKind : public CObject
{
public:
	static CObject* create() { return zem::zemNew<CKind>(); }
	static void registerHandlers(CClassDescriptor& descriptor)
	{
		CObject::registerHandlers(descriptor);
		descriptor.bindEvent("request-view-area-updates", [](CObject* object) -> CErrorChain* {
			++static_cast<CKind*>(object)->areaRequests;
			return nullptr;
		});
	}
	int areaRequests = 0;
};

void registerTestTags()
{
	CObject::registerHandlers(CClassRegistry::objectDescriptor());
	registerTag("target-test:owner", &COwner::create, &COwner::registerHandlers);
	registerTag("target-test:kind", &CKind::create, &CKind::registerHandlers);
	registerTag("target-test:plain", &CObject::create, &CObject::registerHandlers);
	registerTag("target-test:bridge", &zem_test::createObject<zem::CStdEventBridge>, &CObject::registerHandlers);
}

using Lines = std::vector<std::string>;

// An editor-like tree: "ui" is the bridge, "ui.owner" holds the references, "ui.a" and "ui.b"
// are of the looked-for class, "ui.plain" is not.
class CTarget : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerTestTags();
		zem::CMainLoop::setMain(&loop);
		root = zem::zemNew<CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		ui = add(root, "ui", "target-test:bridge");
		owner = static_cast<COwner*>(add(ui, "owner", "target-test:owner"));
		a = static_cast<CKind*>(add(ui, "a", "target-test:kind"));
		b = static_cast<CKind*>(add(ui, "b", "target-test:kind"));
		plain = add(ui, "plain", "target-test:plain");
	}
	void TearDown() override
	{
		root->release();
		zem::CMainLoop::setMain(nullptr);
	}

	CObject* add(CObject* parent, const char* name, const char* tag)
	{
		CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}
	static void set(CObject* object, const char* name, const char* text)
	{
		EXPECT_EQ(takeText(object->setAttr(CString(name), CString(text), true)), "");
	}
	void ping(CObject* sender) { EXPECT_EQ(takeText(sender->raiseEvent(CString("ping"), false)), ""); }

	zem::CMainLoop loop;
	CObject* root = nullptr;
	CObject* ui = nullptr;
	COwner* owner = nullptr;
	CKind* a = nullptr;
	CKind* b = nullptr;
	CObject* plain = nullptr;
};

} // namespace

TEST_F(CTarget, AMissingPathAttributeFindsNothingEvenWithADefaultPath)
{
	zem::CTarget<CKind*> target;
	target.bind(owner, CString("ui.a"), CString(), nullptr, CString("scrolled-view"));
	target.setRequired(true);
	EXPECT_TRUE(target.getPath().isEmpty());
	CLogCapture log;
	EXPECT_EQ(target.get(), nullptr);
	EXPECT_EQ(log.lines, (Lines{"Target object not found:  (attr: scrolled-view)", "Owner: ui.owner"}));

	// Without the attribute name, the default path is the path, from any owner.
	zem::CTarget<CKind*> fixed;
	CObject* deep = add(add(ui, "box", "target-test:plain"), "deep", "target-test:owner");
	fixed.bind(deep, CString("ui.a"), CString(), nullptr, CString());
	EXPECT_EQ(fixed.get(), a);
	zem::CTarget<CKind*> relative;
	relative.bind(ui, CString(".b"), CString(), nullptr, CString());
	EXPECT_EQ(relative.get(), b);
}

TEST_F(CTarget, AnObjectOfAnotherClassIsMissing)
{
	set(owner, "target", "ui.plain");
	zem::CTarget<CKind*> typed;
	typed.bind(owner, CString(), CString(), nullptr, CString("target"));
	EXPECT_EQ(typed.get(), nullptr);
	typed.setRequired(true);
	CLogCapture log;
	EXPECT_EQ(typed.get(), nullptr);
	EXPECT_EQ(typed.get(), nullptr);
	const Lines twice{"Target object not found: ui.plain (attr: target)", "Owner: ui.owner",
		"Target object not found: ui.plain (attr: target)", "Owner: ui.owner"};
	EXPECT_EQ(log.lines, twice);

	// Any object will do for a reference to CObject.
	zem::CTarget<CObject*> any;
	any.bind(owner, CString(), CString(), nullptr, CString("target"));
	EXPECT_EQ(any.get(), plain);
}

TEST_F(CTarget, EachChangeOfTheObjectFoundIsAnnouncedOnce)
{
	// The scroll bar's form: the path in another object's attribute, the receiver itself.
	COwner* receiver = static_cast<COwner*>(add(ui, "receiver", "target-test:owner"));
	set(owner, "scrolled-view", "ui.a");
	zem::CTarget<CKind*> target;
	target.bind(owner, CString(), CString("changed"), receiver, CString("scrolled-view"));
	EXPECT_EQ(receiver->changes, 1);
	EXPECT_EQ(owner->changes, 0);

	EXPECT_EQ(target.get(), a);
	EXPECT_EQ(receiver->changes, 2);
	EXPECT_EQ(target.get(), a);
	EXPECT_EQ(receiver->changes, 2);

	set(owner, "scrolled-view", "ui.b");
	EXPECT_EQ(target.get(), b);
	EXPECT_EQ(receiver->changes, 3);

	b->release();
	EXPECT_EQ(target.get(), nullptr);
	EXPECT_EQ(target.get(), nullptr);
	EXPECT_EQ(receiver->changes, 4);

	// An object made later under the same name is found.
	add(ui, "b", "target-test:kind");
	EXPECT_NE(target.get(), nullptr);
	EXPECT_EQ(receiver->changes, 5);

	// Bind announces once even when nothing will be found; the owner is the receiver by default.
	zem::CTarget<CKind*> nowhere;
	nowhere.bind(owner, CString("ui.nothing"), CString("changed"), nullptr, CString());
	EXPECT_EQ(owner->changes, 1);
	EXPECT_EQ(nowhere.get(), nullptr);
	EXPECT_EQ(owner->changes, 1);
}

TEST_F(CTarget, SubscriptionsFollowThePathAtBind)
{
	zem::CTarget<CKind*> target;
	// Before bind: recorded only.
	target.listenEvent(CString("ping"), CString("on-ping"));
	EXPECT_FALSE(owner->isListening(CString("ui.a"), CString("ping")));

	set(owner, "target", "ui.a");
	target.bind(owner, CString(), CString(), nullptr, CString("target"));
	EXPECT_TRUE(owner->isListening(CString("ui.a"), CString("ping")));
	ping(a);
	EXPECT_EQ(owner->pings, 1);

	// A changed attribute moves nothing until the next bind.
	set(owner, "target", "ui.b");
	EXPECT_EQ(target.get(), b);
	ping(b);
	EXPECT_EQ(owner->pings, 1);
	target.bind(owner, CString(), CString(), nullptr, CString("target"));
	EXPECT_FALSE(owner->isListening(CString("ui.a"), CString("ping")));
	EXPECT_TRUE(owner->isListening(CString("ui.b"), CString("ping")));
	ping(a);
	ping(b);
	EXPECT_EQ(owner->pings, 2);

	// Reset ends them all and forgets them: a later bind subscribes nothing.
	target.reset();
	EXPECT_FALSE(owner->isListening(CString("ui.b"), CString("ping")));
	EXPECT_EQ(target.getOwner(), nullptr);
	target.bind(owner, CString(), CString(), nullptr, CString("target"));
	EXPECT_FALSE(owner->isListening(CString("ui.b"), CString("ping")));

	// Listening once bound subscribes at once; the reference's end ends it.
	{
		zem::CTarget<CObject*> scoped;
		scoped.bind(owner, CString("ui.plain"), CString(), nullptr, CString());
		scoped.listenEvent(CString("ping"), CString("on-ping"));
		EXPECT_TRUE(owner->isListening(CString("ui.plain"), CString("ping")));
	}
	EXPECT_FALSE(owner->isListening(CString("ui.plain"), CString("ping")));
}

TEST_F(CTarget, ViewAreaUpdatesAreRequestedFromEachNewObject)
{
	set(owner, "target", "ui.a");
	zem::CTarget<CKind*> target;
	target.bind(owner, CString(), CString(), nullptr, CString("target"));
	target.listenEvent(CString("view-area-update"), CString("on-ping"));
	EXPECT_EQ(target.get(), a);
	EXPECT_EQ(target.get(), a);
	EXPECT_EQ(a->areaRequests, 1);
	set(owner, "target", "ui.b");
	EXPECT_EQ(target.get(), b);
	EXPECT_EQ(b->areaRequests, 1);
	EXPECT_EQ(a->areaRequests, 1);
}

TEST_F(CTarget, GetCheckedReportsANullUse)
{
	zem::CTarget<CKind*> target;
	target.bind(owner, CString("ui.none"), CString(), nullptr, CString());
	{
		CLogCapture log;
		EXPECT_EQ(target.getChecked(), nullptr);
		EXPECT_EQ(log.lines, (Lines{"NULL pointer usage detected!", "Owner: ui.owner", "ObjectName: ui.none"}));
	}
	{
		target.setRequired(true);
		CLogCapture log;
		EXPECT_EQ(target.getChecked(), nullptr);
		EXPECT_EQ(log.lines, (Lines{"Target object not found: ui.none (attr: )", "Owner: ui.owner",
								 "NULL pointer usage detected!", "Owner: ui.owner", "ObjectName: ui.none"}));
	}
	{
		// Unbound: no owner line.
		zem::CTarget<CKind*> unbound;
		unbound.setRequired(true);
		CLogCapture log;
		EXPECT_EQ(unbound.getChecked(), nullptr);
		EXPECT_EQ(log.lines, (Lines{"Target object not found:  (attr: )", "NULL pointer usage detected!", "ObjectName: "}));
	}
	{
		// A path longer than a log line is cut, not overrun.
		std::string longPath(3000, 'x');
		zem::CTarget<CKind*> longTarget;
		longTarget.bind(owner, CString(longPath.c_str()), CString(), nullptr, CString());
		CLogCapture log;
		EXPECT_EQ(longTarget.getChecked(), nullptr);
		ASSERT_EQ(log.lines.size(), 3u);
		EXPECT_LE(log.lines[2].size(), 1023u);
	}
	EXPECT_EQ(target.getChecked() == nullptr, true);
}

} // namespace
} // namespace ZEM_UNITY_ID
