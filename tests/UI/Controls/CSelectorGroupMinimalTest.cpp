// The channel-group selector: what its value selector is told, when the picked group becomes
// current, and its hint over the current group's channels.
#include "UI/Controls/CSelectorGroupMinimal.h"

#include "Core/CAttrMap.h"
#include "Core/CClassRegistry.h"
#include "Core/CStringList.h"
#include "UI/CControlArray.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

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
using zem::CObject;
using zem::CSelectorGroupMinimal;
using zem::CString;
using zem::CStringList;

// A value selector that notes every "popup-result" it is given.
class CNotingArray : public zem::CControlArray
{
public:
	// Holds one line for each event, built from the parameters that were present. "1 ;1 1" is
	// index 1, value string ";1" and is-internal 1.
	std::vector<std::string> results;
};

// Has to run before a tree that uses the tag is loaded. The lookup below makes later calls return
// early, so the tag is registered once per process however many trees the tests build.
void registerNotingArrayTag()
{
	zem_test::registerViewTreeTags();
	if (CClassRegistry::findCreator(CString("test:noting-array")) != nullptr)
		return;
	zem_test::registerTag("test:noting-array", &zem_test::createObject<CNotingArray>, [](CClassDescriptor& d) {
		// Starts from a copy of the control array's descriptor, so the class keeps the inherited
		// attributes and events and differs only in the handler bound next. "ui:control-array"
		// must already be registered, since the lookup is dereferenced at once.
		d = *CClassRegistry::findCreator(CString("ui:control-array"))->descriptor;
		d.bindEventParams("popup-result", [](CObject* o, CAttrMap& p) -> CErrorChain* {
			std::string line;
			// A parameter that is absent leaves no gap or placeholder, so a result without
			// is-internal would give a line of two words instead of three.
			for (const char* name : {"index", "object-value-string", "is-internal"})
				if (CAttrValue* value = p.findValueCStr(name))
					line += std::string(line.empty() ? "" : " ") + zem_test::text(value->getString());
			static_cast<CNotingArray*>(o)->results.push_back(line);
			return nullptr;
		});
	});
}

// The texts go into the XML unescaped, so they must not contain markup characters such as "<" or
// "&".
std::string paragraphs(const std::vector<std::string>& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

// The selector "main.sel" over the group list "Main;1", "Side;2" and the channels L and R, with
// the current group fixed (no group parameter).
struct CGroupTree : zem_test::CUIParamTree
{
	// The comma expression registers the test tag while the base class's arguments are being
	// evaluated. The constructor body would be too late, because the base constructor has the
	// finished XML by then.
	explicit CGroupTree(int currentGroup, const std::string& hint = "Channels: %s",
		const std::string& valueSelector = ".value-selector")
		: CUIParamTree("GroupMinimal" + std::to_string(++made) + ".xml",
			  "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' group-index='" +
				  std::to_string(currentGroup) + "'/>",
			  (registerNotingArrayTag(), std::string()) +
				  "<ui:view name='main' is-root-view='true'>"
				  "<ui:selector-group-minimal2 name='sel' audio-channel-list='.channels' audio-group-list='.groups' "
				  "group-selector='ui.groupsel' value-selector='" +
				  valueSelector + "' hint='" + hint +
				  "'>"
				  "<ui:value-list-manual name='channels'>" +
				  paragraphs({"L", "R"}) +
				  "</ui:value-list-manual>"
				  "<ui:value-list-manual name='groups'>" +
				  paragraphs({"Main;1", "Side;2"}) +
				  "</ui:value-list-manual>"
				  "<test:noting-array name='value-selector' object-tag='none' object-count='0'/>"
				  "</ui:selector-group-minimal2></ui:view>")
	{
		// The pointers are looked up once the base constructor is done. A tree that failed to load
		// may leave them null, so tests look at error before using them.
		selector = get<CSelectorGroupMinimal>("main.sel");
		array = get<CNotingArray>("main.sel.value-selector");
		groupSelector = get<zem::CParamGroupSelector>("ui.groupsel");
	}
	// The internal argument has three states: a negative number leaves is-internal out of the
	// event, while 0 and 1 pass it explicitly. Returns the error text, empty on success.
	std::string popupResult(const char* text, int internal) const
	{
		CAttrMap params;
		params.findOrInsertCStr("object-value-string")->value.setFromCString(text);
		if (internal >= 0)
			params.findOrInsertCStr("is-internal")->value.setInt(internal);
		return zem_test::takeText(selector->runEvent(CString("popup-result"), params));
	}
	// Replaces the whole content of the list "channels" or "groups" below the selector, which is
	// how the tests change a list after loading.
	std::string setList(const char* name, const std::vector<std::string>& texts) const
	{
		CStringList values;
		for (const std::string& t : texts)
			values.add(t.c_str());
		return zem_test::takeText(get<zem::CValueList>((std::string("main.sel.") + name).c_str())->setValues(values));
	}
	std::string hint() const { return zem_test::text(selector->getAttrString("hint")); }

	// Counts across tests so that each tree gets a file name of its own: GroupMinimal1.xml,
	// GroupMinimal2.xml and so on.
	static inline int made = 0;
	CSelectorGroupMinimal* selector = nullptr;
	CNotingArray* array = nullptr;
	zem::CParamGroupSelector* groupSelector = nullptr;
};

TEST(CSelectorGroupMinimal, ShowsTheCurrentGroupOnceInTheValueSelector)
{
	// Group indexes count from 0 while the list items carry numbers from 1, so group 1 is the item
	// "Side;2". It is also the second item, hence index 1 and value ";1" below.
	CGroupTree tree(1);
	ASSERT_EQ("", tree.error);
	ASSERT_NE(nullptr, tree.selector);
	EXPECT_EQ((std::vector<std::string>{"1 ;1 1"}), tree.array->results) << "the item naming group 1, marked internal";
	EXPECT_EQ("", zem_test::takeText(tree.selector->runEvent(CString("update"))));
	EXPECT_EQ(1u, tree.array->results.size()) << "the same group and item again: nothing sent";

	// A group no item names shows the first item; a list that moves the group's item shows it anew.
	ASSERT_EQ("", zem_test::takeText(tree.groupSelector->setGroupIndex(4)));
	// Group 4 would need an item ending in ";5". The index falls back to 0, but the value string
	// still carries the real group.
	EXPECT_EQ("0 ;4 1", tree.array->results.back());
	ASSERT_EQ("", tree.setList("groups", {"Five;5", "Main;1"}));
	EXPECT_EQ("0 ;4 1", tree.array->results.back()) << "still no item names group 4";
	ASSERT_EQ("", zem_test::takeText(tree.groupSelector->setGroupIndex(0)));
	// "Main;1" is now the second item, so group 0 is found at index 1.
	EXPECT_EQ("1 ;0 1", tree.array->results.back());
	// The group stays 0 and only its item moves from index 1 to 0. That alone is enough for a new
	// result.
	ASSERT_EQ("", tree.setList("groups", {"Main;1", "Five;5"}));
	EXPECT_EQ("0 ;0 1", tree.array->results.back());
}

TEST(CSelectorGroupMinimal, APickedGroupBecomesCurrentUnlessTheResultIsInternal)
{
	CGroupTree tree(0);
	ASSERT_EQ("", tree.error);
	// Loading has already sent one result; dropping it lets the counts below start from zero.
	tree.array->results.clear();
	EXPECT_EQ("", tree.popupResult("Side;2", 1));
	EXPECT_EQ(1, tree.selector->getShownGroup());
	EXPECT_EQ(1, tree.selector->getShownItem());
	EXPECT_EQ(0, tree.groupSelector->getGroupIndex()) << "an internal result only shows the group";
	EXPECT_EQ((std::vector<std::string>{"1 ;1 1"}), tree.array->results);

	// Leaving is-internal out counts as a pick by the user. Group 1 is already on show from the
	// internal result, so only the group selector changes and the array hears nothing.
	EXPECT_EQ("", tree.popupResult("Side;2", -1));
	EXPECT_EQ(1, tree.groupSelector->getGroupIndex()) << "the user's pick becomes current";
	EXPECT_EQ(1u, tree.array->results.size()) << "shown already";
	EXPECT_EQ("", tree.popupResult("Main;1", 0));
	EXPECT_EQ(0, tree.groupSelector->getGroupIndex());
	EXPECT_EQ("0 ;0 1", tree.array->results.back());
}

TEST(CSelectorGroupMinimal, TheHintNamesTheChannelsOfTheCurrentGroup)
{
	CGroupTree tree(0, "Group: %s (%s)");
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("Group: L, R (L, R)", tree.hint()) << "every %s";
	ASSERT_EQ("", tree.setList("channels", {}));
	EXPECT_EQ("Group: N/A (N/A)", tree.hint());
	// These names look like a placeholder and an attribute reference. They must come out
	// literally, which fails if the filled text is scanned or resolved again.
	ASSERT_EQ("", tree.setList("channels", {"%s", "{x}"}));
	EXPECT_EQ("Group: %s, {x} (%s, {x})", tree.hint()) << "a name is never searched nor read as a reference";
	// Both placeholders are replaced by the text "%s", which gives the template back unchanged. A
	// search that resumed inside the inserted text would find a placeholder again each time.
	EXPECT_EQ("a%s%s!", zem_test::text(CSelectorGroupMinimal::fillTemplate(CString("a%s%s!"), CString("%s"))));
}

TEST(CSelectorGroupMinimal, AMissingValueSelectorFailsEverySelection)
{
	CGroupTree tree(0, "%s", ".nothing");
	EXPECT_NE("", tree.error) << "at initialisation";
	// Initialisation has failed, so the tree may hold no selector; the rest applies only if one
	// was made.
	if (tree.selector == nullptr)
		return;
	EXPECT_NE("", tree.popupResult("Side;2", -1));
	EXPECT_EQ(0, tree.groupSelector->getGroupIndex()) << "nothing applied";
}

// Unresolved group list or group selector with the value selector present: nothing is shown
// nor applied, and nothing fails.
TEST(CSelectorGroupMinimal, WithoutItsListOrGroupSelectorASelectionDoesNothing)
{
	CGroupTree tree(0);
	ASSERT_EQ("", tree.error);
	tree.array->results.clear();
	// The references read their path attributes on every lookup.
	for (const char* attr : {"audio-group-list", "group-selector"})
	{
		SCOPED_TRACE(attr);
		// The working path is put back at the end of each round, so that only one of the two
		// references is broken at a time.
		const CString kept = tree.selector->getAttrString(attr);
		ASSERT_EQ(nullptr, tree.selector->setAttr(CString(attr), CString("ui.nothing"), true));
		EXPECT_EQ("", tree.popupResult("Side;2", -1));
		EXPECT_TRUE(tree.array->results.empty());
		EXPECT_EQ(0, tree.groupSelector->getGroupIndex());
		ASSERT_EQ(nullptr, tree.selector->setAttr(CString(attr), kept, true));
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
