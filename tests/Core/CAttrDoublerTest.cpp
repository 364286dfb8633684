/*
 * Tests an object that forwards what is stored in its "value" attribute to a named attribute of
 * one or more target objects. The fixture builds a root with two plain children, a and b, and
 * doubler() adds the forwarding object below it. Target paths and attribute name are set first,
 * init() resolves the paths, and later stores to "value" are passed on at once. A value stored
 * before init waits until postInit().
 */
#include "Core/CAttrDoubler.h"

#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/Controls/CGraph.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CString;
using zem_test::CLogCapture;
using zem_test::takeText;
using zem_test::text;

namespace {

// The fixture has the same name as the class under test, so the code writes zem::CAttrDoubler when
// it means the latter.
class CAttrDoubler : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The creator registry outlives a single test, so it is filled just once; finding
		// "core:object" shows that this has happened. The local capture takes the messages of the
		// registration.
		if (zem::CClassRegistry::findCreator(CString("core:object")) == nullptr)
		{
			CLogCapture log;
			ASSERT_EQ(zem::CCreatorTables::registerAll(), 0);
		}
		root = zem::zemNew<zem::CObject>();
		root->initRoot();
		a = add(root, "a");
		b = add(root, "b");
	}

	// Releasing the root is enough for a and b, which the tests do not release themselves.
	void TearDown() override { root->release(); }

	zem::CObject* add(zem::CObject* parent, const char* name, const char* tag = "core:object")
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}

	// Stores an attribute and expects success. With runNow false the handlers do not run inside
	// the call, which is how values arrive before init.
	void set(zem::CObject* object, const char* name, const char* value, bool runNow = true)
	{
		EXPECT_EQ(takeText(object->setAttr(CString(name), CString(value), runNow)), "") << name;
	}

	// A doubler below the root, its "target" and "attr" given before init as a loader gives them.
	zem::CAttrDoubler* doubler(const char* target, const char* attr, std::string* initError = nullptr)
	{
		zem::CAttrDoubler* d = dynamic_cast<zem::CAttrDoubler*>(add(root, "d", "core:attr-doubler"));
		EXPECT_NE(d, nullptr);
		set(d, "target", target, false);
		if (attr != nullptr)
			set(d, "attr", attr, false);
		// A caller that passes initError judges the failure itself; otherwise any error text fails
		// the test.
		std::string error = takeText(d->init(), true);
		if (initError != nullptr)
			*initError = error;
		else
			EXPECT_EQ(error, "");
		return d;
	}

	zem::CObject* root = nullptr;
	zem::CObject* a = nullptr;
	zem::CObject* b = nullptr;
};

} // namespace

TEST_F(CAttrDoubler, TargetPathsAreSplitAtBlanks)
{
	zem::CAttrDoubler* d = doubler("  a   b ", "title");
	ASSERT_EQ(d->getTargetCount(), 2);
	EXPECT_EQ(d->getTarget(0), a);
	EXPECT_EQ(d->getTarget(1), b);
	set(d, "value", "hello");
	EXPECT_EQ(text(a->getAttrString("title")), "hello");
	EXPECT_EQ(text(b->getAttrString("title")), "hello");
}

TEST_F(CAttrDoubler, InitFailsWithoutTargetsOrWithAMissingOne)
{
	std::string error;
	const std::vector<const char*> blank{"", "   "};
	for (const char* target : blank)
	{
		zem::CAttrDoubler* d = doubler(target, "title", &error);
		EXPECT_NE(error.find("No target objects specified."), std::string::npos) << "'" << target << "'";
		// The failed doubler is released before the next pass adds another child under the same
		// name.
		d->release();
	}

	zem::CAttrDoubler* d = doubler("a nowhere b", "title", &error);
	EXPECT_NE(error.find("Target object 'nowhere' not found."), std::string::npos) << error;
	EXPECT_NE(error.find("Core/CAttrDoubler"), std::string::npos);
	// Resolving stops at the first missing path: a was found, "nowhere" was not, and b was not
	// reached.
	EXPECT_EQ(d->getTargetCount(), 1);
	// Unresolved, the doubler passes nothing on.
	set(d, "value", "x");
	EXPECT_FALSE(a->hasAttr("title"));
}

TEST_F(CAttrDoubler, WithoutAttrNothingIsSet)
{
	zem::CAttrDoubler* d = doubler("a", nullptr);
	// With no attribute name to look for, the number of attributes shows whether anything was
	// added.
	const int before = a->getAttrs().count();
	set(d, "value", "x");
	EXPECT_EQ(a->getAttrs().count(), before);
}

TEST_F(CAttrDoubler, ValuesPassAsTextAndAreInferredAgain)
{
	zem::CAttrDoubler* d = doubler("a", "v");
	EXPECT_EQ(takeText(d->setAttrDouble(CString("value"), 0.25, true)), "");
	EXPECT_DOUBLE_EQ(a->getAttrDouble("v"), 0.25);
	// The double travels as text with four decimals, so 0.25 arrives as "0.2500" and is parsed
	// back when read as a double.
	EXPECT_EQ(text(a->getAttrString("v")), "0.2500");

	set(d, "value", "true");
	EXPECT_TRUE(a->getAttrBool("v"));
	// The target infers the type from the text anew, so "true" ends up as a bool and not as a
	// string.
	EXPECT_EQ(a->getAttrs().findValueCStr("v")->type(), zem::CAttrValue::kBool);

	// Forwarded text is not read as a reference a second time.
	EXPECT_EQ(takeText(d->setAttrLiteral(CString("value"), CString("{b}"), true)), "");
	EXPECT_EQ(text(a->getAttrString("v")), "{b}");
}

TEST_F(CAttrDoubler, EveryStoreRunsTheTargetsHandlersAtOnce)
{
	// "current-graph" of a graph has a handler that keeps the value.
	zem::CObject* view = add(root, "view", "ui:graph");
	zem::CAttrDoubler* d = doubler("view a", "current-graph");
	set(d, "value", "3");
	EXPECT_EQ(dynamic_cast<zem::CGraph*>(view)->getCurrentGraph(), 3);
	set(d, "value", "4");
	EXPECT_EQ(dynamic_cast<zem::CGraph*>(view)->getCurrentGraph(), 4);
	// The plain object has no such member to update, so it just keeps the attribute, while the
	// graph's handler has already run for both stores.
	EXPECT_EQ(a->getAttrInt("current-graph"), 4);
}

// The store on the read-only target is dropped without an error, since set() expects an empty
// message, and forwarding goes on to b.
TEST_F(CAttrDoubler, AReadOnlyTargetIgnoresTheStoreAndTheOthersGetIt)
{
	zem::CAttrDoubler* d = doubler("a b", "title");
	// The shared tree is made read-only when no shared root exists yet.
	zem::CObject::setSharedObject(nullptr);
	ASSERT_EQ(takeText(a->initChilds()), "");
	ASSERT_TRUE(a->isReadOnly());
	set(d, "value", "x");
	EXPECT_FALSE(a->hasAttr("title"));
	EXPECT_EQ(text(b->getAttrString("title")), "x");
}

// The doubler targets its own "value", so forwarding would store to itself again and again. The
// nested store must end the chain, and the text must survive.
TEST_F(CAttrDoubler, ADoublerThatLeadsBackToItselfStops)
{
	zem::CAttrDoubler* d = doubler("d", "value");
	set(d, "value", "loop");
	EXPECT_EQ(text(d->getAttrString("value")), "loop");
}

TEST_F(CAttrDoubler, LoadedValueReachesTheTargetsAtPostInit)
{
	zem::CAttrDoubler* d = dynamic_cast<zem::CAttrDoubler*>(add(root, "d", "core:attr-doubler"));
	ASSERT_NE(d, nullptr);
	set(d, "target", "a", false);
	set(d, "attr", "title", false);
	set(d, "value", "early", false);
	EXPECT_FALSE(a->hasAttr("title"));
	// The order matters: init() resolves the targets, and postInit() can then deliver the value
	// that was stored earlier.
	ASSERT_EQ(takeText(d->init()), "");
	ASSERT_EQ(takeText(d->postInit()), "");
	EXPECT_EQ(text(a->getAttrString("title")), "early");
}

} // namespace
} // namespace ZEM_UNITY_ID
