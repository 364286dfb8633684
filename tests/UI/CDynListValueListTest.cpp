// The dynamic list over a value list: item texts and values, list ids, updates, and binding an
// owner to a dynamic or a value list.
#include "UI/CDynListValueList.h"

#include "Core/CClassDescriptor.h"
#include "UI/CValueList.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDynListObject;
using zem::CDynListValueList;
using zem::CString;
using zem::CValueList;
using zem_test::Texts;

// Each text is pasted into the XML unescaped, so an entry must not hold characters such as an
// ampersand or an opening angle bracket. Paragraphs follow in the order given, and an empty list
// gives an empty string.
std::string paragraphs(const Texts& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

// A value list "lists.values" and its dynamic list "lists.dyn", with a counter of the dynamic
// list's "dynamic-list-updated".
struct CDynTree : zem_test::CUIParamTree
{
	// The counter is raised before the name is built, so trees are named DynListValueList1.xml,
	// DynListValueList2.xml and so on. The template is there for the binding tests: it is what a
	// bare value list gets wrapped with. Tests check the tree's error straight after construction,
	// before they use the pointers found below.
	CDynTree(const std::string& separator, const Texts& entries, const std::string& extra = "")
		: CUIParamTree("DynListValueList" + std::to_string(++made) + ".xml", "",
			  "<core:object name='lists'><template name='ui:dynlist-value-list'><ui:dynlist-value-list value-list=''/>"
			  "</template><ui:value-list-manual name='values' separator-char='" + separator + "'>" + paragraphs(entries) +
				  "</ui:value-list-manual><ui:dynlist-value-list name='dyn' value-list='lists.values'/>" + extra +
				  "</core:object>")
	{
		values = get<CValueList>("lists.values");
		dyn = get<CDynListValueList>("lists.dyn");
		updates = zem_test::countEvents(find("lists"), "updates", dyn, "dynamic-list-updated");
	}
	Texts items(std::int32_t listId) const
	{
		zem::CStringList list;
		dyn->getItems(listId, list);
		return zem_test::textsOf(list);
	}
	// Asks only for the first count values, so a surplus item would go unnoticed here; the
	// comparison of the texts from items() catches that.
	std::vector<std::int32_t> itemValues(std::int32_t listId, int count) const
	{
		std::vector<std::int32_t> result;
		for (int i = 0; i < count; ++i)
			result.push_back(dyn->getItemValue(listId, i));
		return result;
	}
	int updated() const { return updates->getAttrInt("count"); }

	static inline int made = 0;
	CValueList* values = nullptr;
	CDynListValueList* dyn = nullptr;
	zem::CObject* updates = nullptr;
};

TEST(CDynListValueList, ItemsAreTheTextsBeforeTheSeparatorValuedByTheNumberAfterIt)
{
	struct Case
	{
		const char* separator;
		Texts entries;
		Texts texts;
		std::vector<std::int32_t> values;
	};
	// A value falls back to the item's index when no whole number follows the separator. "C" is
	// third and gets 2, and "90%;0.9" gets 1, where cutting the fraction off would have given 0.
	// With an empty separator nothing is split, so "Fast;7" stays whole and is valued 0. A
	// separator of several characters must match completely: "B:6" holds no "::", so it keeps its
	// text and takes index 1.
	const Case cases[] = {
		{";", {"Fast;0", "Slow;1"}, {"Fast", "Slow"}, {0, 1}},
		{"", {"Fast;7", "Slow;3"}, {"Fast;7", "Slow;3"}, {0, 1}},
		{";", {"80%;0.8", "90%;0.9"}, {"80%", "90%"}, {0, 1}},
		{";", {"A;-3", "B;0x10", "C"}, {"A", "B", "C"}, {-3, 16, 2}},
		{"::", {"A::5", "B:6"}, {"A", "B:6"}, {5, 1}},
	};
	for (const Case& c : cases)
	{
		CDynTree tree(c.separator, c.entries);
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.items(0), c.texts) << c.entries[0];
		EXPECT_EQ(tree.itemValues(0, static_cast<int>(c.values.size())), c.values) << c.entries[0];
		// The text appended is the value list's shown value.
		EXPECT_EQ(tree.items(0), zem_test::textsOf(tree.values->getValues()));
	}
}

TEST(CDynListValueList, EveryListIdGivesTheSameItems)
{
	CDynTree tree(";", {"Fast;4", "Slow;9"});
	ASSERT_EQ(tree.error, "");
	// The id plays no part in the look-up, so even -1 reaches the same two items.
	for (std::int32_t id : {0, 5, -1})
	{
		EXPECT_EQ(tree.items(id), (Texts{"Fast", "Slow"})) << id;
		EXPECT_EQ(tree.dyn->findItemByValue(id, 9), 1) << id;
		EXPECT_EQ(tree.dyn->getItemText(id, 1, 1), CString("Slow")) << id;
	}
	// A value that no item has and an index past the end both answer -1, and the text past the end
	// is empty.
	EXPECT_EQ(tree.dyn->findItemByValue(0, 7), -1);
	EXPECT_EQ(tree.dyn->getItemValue(0, 2), -1);
	EXPECT_EQ(tree.dyn->getItemText(0, 2, 0), CString());
	EXPECT_FALSE(tree.dyn->isItemUnavailable(0, 0));
	// The base list interface: the root opens list 0, items open nothing, none is selected.
	EXPECT_EQ(tree.dyn->getChildList(-1, 0), 0);
	EXPECT_EQ(tree.dyn->getChildList(0, 0), -1);
	EXPECT_EQ(tree.dyn->getSelectedItem(0), -1);
}

TEST(CDynListValueList, FollowsTheValueListsChanges)
{
	CDynTree tree(";", {"Fast;0", "Slow;1"});
	ASSERT_EQ(tree.error, "");
	// The first look-up finds the value list, which counts as its first change.
	EXPECT_EQ(tree.dyn->getItemValue(0, 1), 1);
	// The baseline is taken after the first look-up because that look-up may itself raise the
	// event; later checks count from here.
	const int first = tree.updated();
	// Running the event without new values must neither notify nor drop the cached items, which is
	// why the count stands still and the states are still there.
	ASSERT_EQ(zem_test::takeText(tree.values->runEvent(CString("update-values"))), "");
	EXPECT_EQ(tree.updated(), first);
	EXPECT_TRUE(tree.dyn->hasItemStates(0));
	const zem::CStringList same = zem_test::stringListOf({"Fast;0", "Slow;1"});
	// Setting equal values is not filtered out: each of the two calls notifies once, hence first +
	// 2.
	ASSERT_EQ(zem_test::takeText(tree.values->setValues(same)), "");
	ASSERT_EQ(zem_test::takeText(tree.values->setValues(same)), "");
	EXPECT_EQ(tree.updated(), first + 2);
	// The cache went with the update: the next look-up fetches the new items.
	EXPECT_FALSE(tree.dyn->hasItemStates(0));
	// One entry now replaces two, so value 5 is found at index 0 and the old index 1 lies past the
	// end.
	ASSERT_EQ(zem_test::takeText(tree.values->setValues(zem_test::stringListOf({"Slow;5"}))), "");
	EXPECT_EQ(tree.dyn->findItemByValue(0, 5), 0);
	EXPECT_EQ(tree.dyn->getItemValue(0, 1), -1);
}

// An owner that accepts a dynamic or a value list in "item-list" and counts
// "item-list-updated".
class CListOwner : public zem::CObject
{
public:
	// Filled by bindDynList with either the list named by the attribute or a wrapper made for it;
	// it stays null when an optional path leads to no list.
	zem::CTarget<CDynListObject*> itemList;
};

void registerOwnerTag()
{
	zem_test::registerTag("test:list-owner", &zem_test::createObject<CListOwner>, [](zem::CClassDescriptor& descriptor) {
		// The count is kept as an attribute of the owner itself, so tests compare it before and
		// after a change and don't rely on its starting value.
		descriptor.bindEvent("item-list-updated", [](zem::CObject* object) -> zem::CErrorChain* {
			return object->setAttrInt(CString("count"), object->getAttrInt("count") + 1, true);
		});
	});
}

// The attributes are handed over with the creation, so the owner has its path and template tag
// before bind() reads them. Creation errors are logged and not returned, so callers have to check
// the pointer. The path isn't checked here; a wrong one shows up only in bind().
CListOwner* addOwner(CDynTree& tree, const std::string& name, const std::string& path)
{
	registerOwnerTag();
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("item-list")->value.setFromString(CString(path.c_str()));
	attrs.findOrInsertCStr("dynlist-value-list-tag")->value.setFromString(CString("ui:dynlist-value-list"));
	CListOwner* owner = nullptr;
	zem::CErrorChain::logAndRelease(tree.find("lists")->createChild(owner, CString("test:list-owner"), CString(name.c_str()), false, &attrs));
	return owner;
}

// The caller has to take the returned error chain; the tests do so through takeText or
// takeFirstLine, where empty text means success.
zem::CErrorChain* bind(CListOwner* owner, bool required)
{
	return CDynListValueList::bindDynList(owner, owner->itemList, CString("item-list"), CString("item-list-updated"), required);
}

TEST(CDynListValueList, BindsAnOwnerToADynamicOrAValueList)
{
	CDynTree tree(";", {"Fast;0", "Slow;1"});
	ASSERT_EQ(tree.error, "");

	CListOwner* direct = addOwner(tree, "direct", "lists.dyn");
	ASSERT_NE(direct, nullptr);
	ASSERT_EQ(zem_test::takeText(bind(direct, false)), "");
	EXPECT_EQ(direct->itemList.get(), tree.dyn);
	// A dynamic list is used as it is, so no wrapper child appears under the owner.
	EXPECT_EQ(direct->getChildCount(), 0);

	CListOwner* wrapped = addOwner(tree, "wrapped", "lists.values");
	ASSERT_EQ(zem_test::takeText(bind(wrapped, false)), "");
	// For a plain value list the binding creates a dynamic list as a child of the owner, named
	// like the tag attribute without its "-tag" ending, and points it at the value list.
	auto* made = dynamic_cast<CDynListValueList*>(wrapped->findChild(CString("dynlist-value-list")));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(wrapped->itemList.get(), made);
	EXPECT_EQ(made->valueList.get(), tree.values);
	EXPECT_EQ(made->getItemValue(0, 1), 1);

	// Both owners hear a change of the value list through their dynamic list.
	const int directBefore = direct->getAttrInt("count");
	const int wrappedBefore = wrapped->getAttrInt("count");
	ASSERT_EQ(zem_test::takeText(tree.values->setValues(zem_test::stringListOf({"X;3"}))), "");
	EXPECT_EQ(direct->getAttrInt("count"), directBefore + 1);
	EXPECT_EQ(wrapped->getAttrInt("count"), wrappedBefore + 1);
}

TEST(CDynListValueList, AWrongPathFailsOnlyWhenRequired)
{
	CDynTree tree(";", {"Fast;0"});
	ASSERT_EQ(tree.error, "");
	zem_test::CLogCapture log;
	// Three ways to miss: an object that doesn't exist, no path, and an existing object that is
	// neither kind of list.
	for (const char* path : {"lists.nothing", "", "lists"})
	{
		// The path lengths 13, 0 and 5 differ, which gives the owners distinct names: loose13,
		// loose0 and loose5.
		CListOwner* loose = addOwner(tree, std::string("loose") + std::to_string(std::string(path).size()), path);
		ASSERT_NE(loose, nullptr);
		EXPECT_EQ(zem_test::takeText(bind(loose, false)), "") << path;
		EXPECT_EQ(loose->itemList.get(), nullptr) << path;
	}
	CListOwner* strict = addOwner(tree, "strict", "lists.nothing");
	EXPECT_EQ(zem_test::takeFirstLine(bind(strict, true)),
		"Name attribute 'item-list' refers to invalid dynamic/value list 'lists.nothing' (in '" +
			zem_test::text(strict->getFullName()) + "').");
	// A value list but no template to wrap it with.
	CListOwner* untemplated = addOwner(tree, "untemplated", "lists.values");
	// The tag is replaced after creation but before binding. The value list is then found but
	// can't be wrapped, and that is an error even though the list is not required.
	ASSERT_EQ(zem_test::takeText(untemplated->setAttr(CString("dynlist-value-list-tag"), CString("ui:no-such-template"), true)), "");
	EXPECT_NE(zem_test::takeText(bind(untemplated, false)), "");
}

} // namespace
} // namespace ZEM_UNITY_ID
