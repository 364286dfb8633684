// The control array: elements made from its template and kept in step with a parameter, their
// value titles and "error" states, and the values written back by popup results, texts and
// default toggles, each as one undo step.
#include "UI/CControlArray.h"

#include "Core/CAttrMap.h"
#include "Platform/CMainLoop.h"
#include "UI/CUIParam.h"
#include "UI/CViewBaseState.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CView;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;

// Names of deleted elements in the order of their deletion. It is a global because the elements
// are gone by the time a test looks.
std::vector<std::string> g_released;

// An element that notes its name and "is-hidden" when it is deleted.
class CTrackedElement : public CView
{
public:
	~CTrackedElement() override { g_released.push_back(name + " hidden=" + std::to_string(hidden)); }
	// Name and flag are read before the base class takes the element out of the tree, and the
	// destructor then uses only these copies. An element deleted without being detached would be
	// noted with an empty name and hidden=0.
	void detachFromParent() override
	{
		name = zem_test::text(getShortName());
		hidden = getAttrInt("is-hidden");
		CView::detachFromParent();
	}
	std::string name;
	int hidden = 0;
};

// "test:popup-recorder": its handler "record" counts and keeps "object-value" and
// "object-value-string" of the parameters it gets.
void registerRecorderTags()
{
	zem_test::registerViewTag<CTrackedElement>("test:tracked-element");
	zem_test::registerTag("test:popup-recorder", &zem_test::createObject<zem::CObject>, [](zem::CClassDescriptor& descriptor) {
		descriptor.bindEventParams("record", [](zem::CObject* object, zem::CAttrMap& params) -> zem::CErrorChain* {
			// A parameter that was not sent is skipped, so the recorder keeps what an earlier call
			// left there.
			for (const char* name : {"object-value", "object-value-string"})
				if (zem::CAttrValue* value = params.findValueCStr(name))
					if (zem::CErrorChain* error = object->setAttrLiteral(CString(name), value->getString(), true))
						return error;
			// Reached only when the copies above succeeded, so a failed call does not count. A
			// recorder never called reads as 0.
			return object->setAttrInt(CString("count"), object->getAttrInt("count") + 1, true);
		});
	});
}

// One list item per text, numbered from 0 in the order given. The texts go into the XML unescaped,
// so they must not hold characters such as '<' or '&'.
std::string paragraphs(const zem_test::Texts& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

// "vals": six elements from 1 to 9, defaults 1 1 4 1 1 1; "count": one value from 0 to 16.
void describeParams(CRecordingConnector& connector)
{
	// With the minimum at 1, an item's index is the value less 1: value 3 is item 2. Element 3
	// starts at 9, which would be item 8 of a list of five, so it is the element with no matching
	// item. Element 1 holds 2 against a default of 1, which the toggle test relies on.
	CParamSpec vals{"Routing"};
	vals.isSingleGroup = true;
	vals.minValues = {1.0};
	vals.maxValues = {9.0};
	vals.defaults = {1.0, 1.0, 4.0, 1.0, 1.0, 1.0};
	connector.describe("vals", vals, {{1.0, 2.0, 3.0, 9.0, 5.0, 1.0}});
	CParamSpec count{"Count"};
	count.isSingleGroup = true;
	count.isSingleElement = true;
	count.maxValues = {16.0};
	// Two elements is thus the starting size of an array that follows "count".
	connector.describe("count", count, {{2.0}});
}

// The array "t.arr" with the attributes and UI parameters given, elements from "test:element"
// (a tracked view whose child "state" carries the "error" state), its items "t.items" (values
// = indices) and a recorder "t.rec" for the commands it runs on "popup-result".
struct CArrayTree : zem_test::CUIParamTree
{
	// Each tree loads under a file name of its own, numbered by "made", since one test may build
	// several. The usual "object-tag" and "interface-client" are added only if attrs does not
	// mention them, because XML forbids the same attribute twice on one element; a test can
	// therefore pass an empty value to do without one. The templates and lists stand before the
	// array in the XML, and extra is put in ahead of it too.
	CArrayTree(const std::string& attrs, const std::string& params, const std::string& extra = "")
		: CUIParamTree("ControlArray" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("vals-bridge", "vals") + zem_test::bridgeXml("count-bridge", "count"),
			  "<core:object name='t'>"
			  "<template name='ui:dynlist-value-list'><ui:dynlist-value-list value-list=''/></template>"
			  "<template name='test:element'><test:tracked-element object-state-path='.state'>"
			  "<ui:view name='state' has-view-states='true'/></test:tracked-element></template>"
			  "<ui:value-list-manual name='items'>" +
				  paragraphs({"zero", "[N/A]x", "a;b;c", "three", "four"}) + "</ui:value-list-manual>" + extra +
				  "<test:popup-recorder name='rec'/>"
				  "<ui:control-array name='arr' unknown-value-char='?' " +
				  (attrs.find("object-tag") == std::string::npos ? "object-tag='test:element' " : "") +
				  (attrs.find("interface-client") == std::string::npos ? "interface-client='ui.interface-client' " : "") +
				  "dynlist-value-list-tag='ui:dynlist-value-list' " +
				  attrs + ">" + params +
				  "<ui:view-command name='on-result' on-event='popup-result' run-event='record' run-event-target='t.rec' "
				  "run-event-forward-params='object-value object-value-string'/>"
				  "</ui:control-array></core:object>",
			  describeParams)
	{
		array = get<zem::CControlArray>("t.arr");
		recorder = find("t.rec");
		// Forgets the commands sent while loading, so that a test sees only those its own edits
		// cause.
		if (connector != nullptr)
			connector->clear();
	}
	// Looks the element up by name in the tree. This also finds an element that has already left
	// the array's row but has not been deleted yet, which getElements() no longer lists.
	zem::CView* element(int i) const { return get<zem::CView>(("t.arr.object" + std::to_string(i)).c_str()); }
	std::string attr(int i, const char* name) const
	{
		zem::CView* view = element(i);
		return view != nullptr ? zem_test::text(view->getAttrString(name)) : "<none>";
	}
	// Each element's value title, "!" added when its state view shows "error".
	std::vector<std::string> titles() const
	{
		// Walks the array's current row, so elements waiting for deletion do not appear. A title
		// with "!" alone means an empty title on an element in the "error" state.
		std::vector<std::string> result;
		for (zem::CView* view : array->getElements())
		{
			auto* state = dynamic_cast<zem::CView*>(view->findObject(CString(".state")));
			result.push_back(zem_test::text(view->getAttrString("object-value-title")) +
				(state != nullptr && state->isStateActive(CString("error")) ? "!" : ""));
		}
		return result;
	}
	// Sends what a popup sends when an item is chosen. The index is the item's place in the list
	// and not the parameter's value: item 2 writes value 3 to "vals". A negative elementIndex
	// leaves "source" out; any other must name an existing element, as its full name is read
	// without a check.
	std::string popup(std::int32_t index, int elementIndex, bool combine = false)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("index")->value.setInt(index);
		if (elementIndex >= 0)
			params.findOrInsertCStr("source")->value.setFromString(element(elementIndex)->getFullName());
		if (combine)
			params.findOrInsertCStr("combine-changes")->value.setInt(1);
		return zem_test::takeText(array->runEvent(CString("popup-result"), params));
	}
	// Runs an event with a single parameter, passed as text even where it is a number, such as "2"
	// for "object-index". The result is the error's text, empty on success.
	std::string run(const char* event, const char* name, const std::string& value)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr(name)->value.setFromString(CString(value.c_str()));
		return zem_test::takeText(array->runEvent(CString(event), params));
	}
	// The values the change commands wrote, as "element=value".
	std::vector<std::string> changes() const
	{
		// One command can carry a run of values for neighbouring elements, so it is spread out:
		// element 1 with the values 5 and 6 would give "1=5" and "2=6". The cast drops fractions,
		// so compare whole numbers only.
		std::vector<std::string> result;
		for (const zem_test::CSentCommand* change : connector->of("change-param"))
			for (std::size_t v = 0; v < change->values.size(); ++v)
				result.push_back(std::to_string(change->element + static_cast<int>(v)) + "=" +
					std::to_string(static_cast<int>(change->values[v])));
		return result;
	}
	double value(int i) const { return array->getValuesParam()->getValue(i, -1)[0]; }

	// Counts across all tests and is never reset, which keeps the file names different between
	// them.
	static inline int made = 0;
	zem::CControlArray* array = nullptr;
	zem::CObject* recorder = nullptr;
};

const char* const kValues = "<ui:ui-param name='ui-param-values' bridge='ui.vals-bridge'/>";
const char* const kCount = "<ui:ui-param name='ui-param-count' bridge='ui.count-bridge'/>";

class CControlArray : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The tags have to be known before a test loads a tree that uses them.
		registerRecorderTags();
		// A tree destroyed at the end of an earlier test adds its elements to the list as well, so
		// each test starts by emptying it.
		g_released.clear();
		ASSERT_EQ(nullptr, loop.init());
		zem::CMainLoop::setMain(&loop);
	}
	// The trees are locals of the test bodies and are gone by now. The pointer is cleared before
	// the loop member itself is destroyed, so nothing can reach a dead loop through it.
	void TearDown() override { zem::CMainLoop::setMain(nullptr); }

	zem::CMainLoop loop;
};

using Texts = std::vector<std::string>;

// The count of 3 has no effect without a tag to make elements from: the load reports the error and
// not even the first element exists.
TEST_F(CControlArray, AnEmptyObjectTagFailsAndMakesNothing)
{
	CArrayTree tree("object-tag='' object-count='3'", kValues);
	EXPECT_NE(tree.error.find("Object tag not defined."), std::string::npos) << tree.error;
	EXPECT_EQ(tree.find("t.arr.object0"), nullptr);
}

TEST_F(CControlArray, ElementsFollowTheCountParameter)
{
	CArrayTree tree("object-value-list='t.items'", std::string(kValues) + kCount);
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.array->getElements().count(), 2);
	zem::CView* first = tree.element(0);
	// A mark only this object carries. Finding it again after the row has grown shows that the
	// element was kept and not made anew under the same name.
	ASSERT_EQ("", zem_test::takeText(first->setAttrInt(CString("marker"), 7, true)));
	// The current count again: nothing made, nothing released.
	ASSERT_EQ("", zem_test::takeText(tree.array->updateElements(2)));
	EXPECT_EQ(tree.element(0), first);

	// Growing from 2 to 4 adds only elements 2 and 3 at the end of the row.
	ASSERT_EQ(tree.connector->sendValues("count", 0, 0, {4.0}), "");
	ASSERT_EQ(tree.array->getElements().count(), 4);
	EXPECT_EQ(tree.element(0), first);
	EXPECT_EQ(first->getAttrInt("marker"), 7);
	for (int i : {2, 3})
	{
		EXPECT_EQ(tree.attr(i, "object-index"), std::to_string(i));
		EXPECT_EQ(tree.attr(i, "object-index-incr"), std::to_string(i + 1));
		EXPECT_EQ(tree.attr(i, "object-title"), "?") << "no title list";
		EXPECT_EQ(tree.attr(i, "object-value-list"), "t.arr.dynlist-value-list");
	}
	// Value 9 less the minimum 1 is item 8, past the last of the five items, so the element gets
	// index -1 and the unknown character as its title.
	EXPECT_EQ(tree.attr(3, "object-value"), "-1");
	EXPECT_EQ(tree.attr(3, "object-value-title"), "?");

	// Shrinking goes in two steps. The surplus elements leave the row and are hidden at once, but
	// they are deleted only when the main loop next runs its ready work, so until then they can
	// still be found by name.
	ASSERT_EQ(tree.connector->sendValues("count", 0, 0, {2.0}), "");
	EXPECT_EQ(tree.array->getElements().count(), 2) << "at once";
	EXPECT_EQ(tree.attr(2, "is-hidden"), "1");
	EXPECT_EQ(tree.attr(3, "is-hidden"), "1");
	EXPECT_TRUE(g_released.empty());
	loop.processReady();
	// The last element goes first, and both were already hidden when they were detached.
	EXPECT_EQ(g_released, (Texts{"object3 hidden=1", "object2 hidden=1"}));
	EXPECT_EQ(tree.find("t.arr.object2"), nullptr);
	EXPECT_EQ(tree.element(0), first);
}

TEST_F(CControlArray, CountsWithoutAParameter)
{
	// A negative count and no count at all both give an empty array without an error.
	const std::pair<const char*, int> cases[] = {{"object-count='-1'", 0}, {"", 0}, {"object-count='3'", 3}};
	for (const auto& [attrs, count] : cases)
	{
		CArrayTree tree(attrs, kValues);
		ASSERT_EQ(tree.error, "") << attrs;
		EXPECT_EQ(tree.array->getElements().count(), count) << attrs;
	}
}

TEST_F(CControlArray, TitlesComeFromTheTitleList)
{
	CArrayTree tree("object-title-list='t.titles' object-value-list='t.items'", std::string(kValues) + kCount,
		"<ui:value-list-manual name='titles'>" + paragraphs({"In 1", "In 2"}) + "</ui:value-list-manual>");
	ASSERT_EQ(tree.error, "");
	// The title list made two elements; the count parameter grows the row past it.
	ASSERT_EQ(tree.connector->sendValues("count", 0, 0, {3.0}), "");
	ASSERT_EQ(tree.array->getElements().count(), 3);
	EXPECT_EQ(tree.attr(0, "object-title"), "In 1");
	EXPECT_EQ(tree.attr(1, "object-title"), "In 2");
	EXPECT_EQ(tree.attr(2, "object-title"), "?");
	// A changed list sets the count and every title.
	auto* titles = tree.get<zem::CValueList>("t.titles");
	// Four titles replace the count of 3 that the parameter had set, so the size follows whichever
	// of the two changed last.
	ASSERT_EQ("", zem_test::takeText(titles->setValues(zem_test::stringListOf({"L", "R", "C", "{x}"}))));
	EXPECT_EQ(tree.array->getElements().count(), 4);
	EXPECT_EQ(tree.attr(2, "object-title"), "C");
	EXPECT_EQ(tree.attr(3, "object-title"), "{x}") << "a title is never read as a reference";
}

TEST_F(CControlArray, ValueTitlesAndTheErrorState)
{
	// With ';' as the separator the title loses its last part: "a;b;c" shows as "a;b". The "[N/A]"
	// in front of "x" is not shown either.
	CArrayTree tree("object-count='6' object-value-list='t.items' value-separator-char=';'", kValues);
	ASSERT_EQ(tree.error, "");
	// Values 1 2 3 9 5 1 over the minimum 1: items 0, 1, 2, none, 4, 0.
	EXPECT_EQ(tree.titles(), (Texts{"zero", "x", "a;b", "?!", "four", "zero"}));
	EXPECT_EQ(tree.attr(3, "object-value"), "-1");
	EXPECT_EQ(tree.attr(2, "object-value"), "2");

	// Before the load has finished nothing is written.
	tree.array->setInitState(zem::CObject::kChildsInitialized);
	ASSERT_EQ(tree.connector->sendValues("vals", 0, 0, {4.0}), "");
	EXPECT_EQ(tree.titles()[0], "zero");
	tree.array->setInitState(zem::CObject::kLoaded);
	ASSERT_EQ("", zem_test::takeText(tree.array->updateValues()));
	EXPECT_EQ(tree.titles()[0], "three");

	// Disabled: empty titles, the states as they were; a new element is marked at once.
	ASSERT_EQ("", zem_test::takeText(tree.array->setAttr(CString("is-disabled"), CString("true"), true)));
	EXPECT_EQ(tree.titles(), (Texts{"", "", "", "!", "", ""}));
	// The seventh element has no value behind it, as "vals" holds six, so it gets the "error"
	// state even while the array is disabled.
	ASSERT_EQ("", zem_test::takeText(tree.array->updateElements(7)));
	EXPECT_EQ(tree.titles().back(), "!");
	ASSERT_EQ("", zem_test::takeText(tree.array->setAttr(CString("is-disabled"), CString("false"), true)));
	Texts enabled = tree.titles();
	// Drops that seventh element to compare the six that have values.
	enabled.pop_back();
	EXPECT_EQ(enabled, (Texts{"three", "x", "a;b", "?!", "four", "zero"}));
}

TEST_F(CControlArray, InactiveParametersDisableTheArray)
{
	for (bool ignore : {false, true})
	{
		CArrayTree tree(std::string("object-count='2' object-value-list='t.items' is-ignore-inactive-values='") +
				(ignore ? "true'" : "false'"),
			kValues);
		ASSERT_EQ(tree.error, "");
		EXPECT_FALSE(tree.array->isDisabled());
		ASSERT_EQ(tree.connector->sendNoDescription("vals"), "");
		// A getter finds the lost description.
		EXPECT_FALSE(tree.array->getValuesParam()->checkActivity());
		EXPECT_TRUE(tree.array->isDisabled()) << ignore;
		// Ignoring an inactive values parameter leaves the elements as they were.
		EXPECT_EQ(tree.titles(), ignore ? (Texts{"zero", "x"}) : (Texts{"", ""})) << ignore;
	}
	// An inactive count parameter disables the array too, here without the attribute that ignores
	// inactive values. Again this happens only once the parameter is asked and finds its
	// description gone.
	CArrayTree counted("object-value-list='t.items'", std::string(kValues) + kCount);
	ASSERT_EQ(counted.error, "");
	EXPECT_FALSE(counted.array->isDisabled());
	ASSERT_EQ(counted.connector->sendNoDescription("count"), "");
	EXPECT_FALSE(counted.param("t.arr.ui-param-count")->checkActivity());
	EXPECT_TRUE(counted.array->isDisabled());
}

TEST_F(CControlArray, APopupResultWritesOneElementAsOneStep)
{
	CArrayTree tree("object-count='6' object-value-list='t.items'", kValues);
	ASSERT_EQ(tree.error, "");
	// Item 2 for element 3: value 2 over the minimum 1.
	ASSERT_EQ(tree.popup(2, 3), "");
	EXPECT_EQ(tree.changes(), (Texts{"3=3"}));
	// The undo step is opened before the change and submitted after it, so the edit can be undone
	// as one.
	EXPECT_EQ(tree.connector->commands(), (Texts{"create-undo-data", "change-param", "submit-undo-data"}));
	EXPECT_EQ(tree.value(3), 3.0);
	EXPECT_EQ(tree.titles()[3], "a;b;c") << "the change notification updates the element";
	EXPECT_EQ(tree.recorder->getAttrInt("count"), 0) << "no commands without is-call-popup-result";

	// Without a source: element 0. Combined: the group's step.
	tree.connector->clear();
	// Item 4 plus the minimum 1 is value 5, written to element 0.
	ASSERT_EQ(tree.popup(4, -1, true), "");
	EXPECT_EQ(tree.changes(), (Texts{"0=5"}));
	const auto submits = tree.connector->of("submit-undo-data");
	ASSERT_EQ(submits.size(), 1u);
	EXPECT_EQ(submits[0]->text, "Routing change");
	// A change with another id would fall outside the submitted step, and one undo would not take
	// it back.
	for (const zem_test::CSentCommand* change : tree.connector->of("change-param"))
		EXPECT_EQ(change->undoId, submits[0]->id);
}

// The empty "interface-client" replaces the usual one, so there is no client to hold a combined
// step. The popup result still asks to combine, and the commands come out the same as for a plain
// edit.
TEST_F(CControlArray, CombinedWithoutAnInterfaceClientTheEditMakesTheStep)
{
	CArrayTree tree("object-count='2' object-value-list='t.items' interface-client=''", kValues);
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.popup(1, 1, true), "");
	EXPECT_EQ(tree.changes(), (Texts{"1=2"}));
	EXPECT_EQ(tree.connector->commands(), (Texts{"create-undo-data", "change-param", "submit-undo-data"}));
}

TEST_F(CControlArray, UniqueValuesAreTakenFromTheOtherElements)
{
	CArrayTree tree("object-count='6' object-value-list='t.items' is-unique-values-only='true'", kValues);
	ASSERT_EQ(tree.error, "");
	// Element 1 takes element 4's value 5 (item 4): element 4 becomes 0 (which the parameter
	// raises to its minimum 1), the rest stay.
	ASSERT_EQ(tree.popup(4, 1), "");
	// The chosen element is written first, then the one that gave up its value. Elements 0 and 5
	// already hold 1, so three elements share the minimum afterwards: only the value just chosen
	// is made unique.
	EXPECT_EQ(tree.changes(), (Texts{"1=5", "4=1"}));
	EXPECT_EQ(tree.connector->count("submit-undo-data"), 1);
	EXPECT_EQ(tree.connector->count("create-undo-data"), 1);
	for (const zem_test::CSentCommand* change : tree.connector->of("change-param"))
		EXPECT_EQ(change->undoId, tree.connector->of("submit-undo-data")[0]->id);
}

TEST_F(CControlArray, PopupResultsWithoutWritingTheParameter)
{
	{
		// Writing is switched off but the commands are not: the parameter stays untouched and the
		// recorder is still called once.
		CArrayTree tree("object-count='2' object-value-list='t.items' is-disable-values-update='true' is-call-popup-result='true'", kValues);
		ASSERT_EQ(tree.error, "");
		ASSERT_EQ(tree.popup(2, 1), "");
		EXPECT_EQ(tree.connector->count("change-param"), 0);
		EXPECT_EQ(tree.recorder->getAttrInt("count"), 1);
	}
	for (bool call : {false, true})
	{
		// In this mode the value is the array's own "object-value" and no parameter is given. The
		// two elements read the same attribute, so one popup result changes both titles.
		CArrayTree tree(std::string("object-count='2' object-value-list='t.items' is-attr-mode='true' is-call-popup-result='") +
				(call ? "true'" : "false'"),
			"");
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.titles(), (Texts{"zero", "zero"})) << "absent \"object-value\" reads as 0";
		ASSERT_EQ(tree.popup(2, 1), "");
		EXPECT_EQ(tree.array->getAttrInt("object-value"), 2);
		EXPECT_EQ(tree.titles(), (Texts{"a;b;c", "a;b;c"}));
		// Setting the attribute runs the commands once by itself, and "is-call-popup-result" adds
		// a second run. With a written parameter and no flag, as in the earlier test, there is
		// none.
		EXPECT_EQ(tree.recorder->getAttrInt("count"), call ? 2 : 1);
		EXPECT_EQ(zem_test::text(tree.recorder->getAttrString("object-value")), "2");
		EXPECT_EQ(zem_test::text(tree.recorder->getAttrString("object-value-string")), "a;b;c");
	}
	{
		// No dynamic list: the chosen item means nothing here, nothing is written.
		CArrayTree tree("object-count='2'", kValues);
		ASSERT_EQ(tree.error, "");
		ASSERT_EQ(tree.popup(2, 1), "");
		EXPECT_TRUE(tree.connector->commands().empty());
	}
}

TEST_F(CControlArray, AValueByItsText)
{
	CArrayTree tree("object-count='1' object-value-list='t.items' is-attr-mode='true' object-value='0'", "");
	ASSERT_EQ(tree.error, "");
	// The text has to match an item's title: "a;b;c" is item 2, so 2 is stored.
	ASSERT_EQ(tree.run("set-object-value-by-string", "string", "a;b;c"), "");
	EXPECT_EQ(tree.array->getAttrInt("object-value"), 2);
	EXPECT_EQ(tree.titles(), (Texts{"a;b;c"}));
	// No match: "object-value" stays, the elements are written again.
	ASSERT_EQ("", zem_test::takeText(tree.element(0)->setAttrLiteral(CString("object-value-title"), CString("stale"), true)));
	ASSERT_EQ(tree.run("set-object-value-by-string", "string", "nothing"), "");
	EXPECT_EQ(tree.array->getAttrInt("object-value"), 2);
	EXPECT_EQ(tree.titles(), (Texts{"a;b;c"}));
}

TEST_F(CControlArray, TogglesBetweenTheDefaultAndTheFormerValue)
{
	CArrayTree tree("object-count='6' object-value-list='t.items'", kValues);
	ASSERT_EQ(tree.error, "");
	// Brings element 2 to its default, 4, before the first toggle.
	ASSERT_EQ(tree.connector->sendValues("vals", 0, 2, {4.0}), "");
	// Element 2 at its default, never toggled: the default again; the memory fills 0..2.
	ASSERT_EQ(tree.run("toggle-default-value", "object-index", "2"), "");
	EXPECT_EQ(tree.changes(), (Texts{"2=4"}));
	const auto* memory = tree.array->getToggleMemory();
	ASSERT_NE(memory, nullptr);
	// Also guards the lookups below, whose results are used without a null check. Element 1
	// currently holds 2 but its slot shows 1, so the slots below the toggled one are filled with
	// defaults and not with current values.
	ASSERT_EQ(memory->count(), 3);
	EXPECT_EQ((std::vector<double>{*memory->findValue(0), *memory->findValue(1), *memory->findValue(2)}),
		(std::vector<double>{1.0, 1.0, 4.0}));

	// Element 3 holds 9 (default 1): away and back.
	tree.connector->clear();
	// The first toggle remembers 9 and writes the default 1. The second finds the element at its
	// default and writes the remembered 9 back.
	ASSERT_EQ(tree.run("toggle-default-value", "object-index", "3"), "");
	EXPECT_EQ(tree.value(3), 1.0);
	ASSERT_EQ(tree.run("toggle-default-value", "object-index", "3"), "");
	EXPECT_EQ(tree.value(3), 9.0);
	EXPECT_EQ(tree.changes(), (Texts{"3=1", "3=9"}));

	// A negative index names no element.
	tree.connector->clear();
	ASSERT_EQ(tree.run("toggle-default-value", "object-index", "-1"), "");
	EXPECT_TRUE(tree.connector->commands().empty());
	// Slot 3 came from toggling element 3; the index -1 added none.
	EXPECT_EQ(tree.array->getToggleMemory()->count(), 4);
}

} // namespace
} // namespace ZEM_UNITY_ID
