// The value list: manual items, separators, the empty entry, the capacity and when
// "values-changed" is raised.
#include "UI/CValueList.h"

#include "support/ErrorText.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CValueList;
using zem_test::Texts;
using zem_test::textsOf;

// One list "lists.l" (attributes and content given) and a counter of its "values-changed".
struct CListTree : zem_test::CUIParamTree
{
	CListTree(const std::string& attrs, const std::string& content)
		: CUIParamTree("ValueList" + std::to_string(++made) + ".xml", "",
			  "<core:object name='lists'><ui:value-list-manual name='l' " + attrs + ">" + content +
				  "</ui:value-list-manual></core:object>")
	{
		list = get<CValueList>("lists.l");
		changes = zem_test::countEvents(find("lists"), "changes", list, "values-changed");
	}
	Texts values() const { return textsOf(list->getValues()); }
	Texts items() const { return textsOf(list->getItems()); }
	int changed() const { return changes->getAttrInt("count"); }

	static inline int made = 0;
	CValueList* list = nullptr;
	zem::CObject* changes = nullptr;
};

std::string paragraphs(const Texts& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

TEST(CValueList, SplitsEntriesAtTheLastSeparator)
{
	struct Case
	{
		const char* separator;
		Texts items;
		Texts values;
	};
	const Case cases[] = {
		{";", {"80%;0.8", "90%;0.9"}, {"80%", "90%"}},
		{";", {"a;b;c", "plain"}, {"a;b", "plain"}},
		{"::", {"x:y::z", "a:b", "m::n::o"}, {"x:y", "a:b", "m::n"}},
		{"", {"Min-Phase", "Lin-Phase;1"}, {"Min-Phase", "Lin-Phase;1"}},
	};
	for (const Case& c : cases)
	{
		CListTree tree(std::string("separator-char='") + c.separator + "'", paragraphs(c.items));
		ASSERT_EQ(tree.error, "");
		EXPECT_EQ(tree.values(), c.values) << c.separator;
		EXPECT_EQ(tree.items(), c.items) << c.separator;
	}
}

TEST(CValueList, LeadingEntriesAndCapacity)
{
	CListTree empty("add-empty-value='true' separator-char=';'", paragraphs({"A;1", "B;2"}));
	ASSERT_EQ(empty.error, "");
	EXPECT_EQ(empty.values(), (Texts{"---", "A", "B"}));
	EXPECT_EQ(empty.items(), (Texts{"---", "A;1", "B;2"}));
	EXPECT_EQ(empty.list->getLeadingCount(), 1);

	CListTree capped("add-empty-value='true' max-capacity='2'", paragraphs({"A", "B", "C", "D", "E"}));
	ASSERT_EQ(capped.error, "");
	EXPECT_EQ(capped.values(), (Texts{"---", "A", "B"}));

	// Manual items in front are leading entries, each once.
	CListTree manual("is-add-manual-items='true' add-empty-value='true'", paragraphs({"A", "B"}));
	ASSERT_EQ(manual.error, "");
	EXPECT_EQ(manual.values(), (Texts{"---", "A", "B"}));
	EXPECT_EQ(manual.list->getLeadingCount(), 3);
}

TEST(CValueList, CollectsParagraphsBreaksAndLooseText)
{
	CListTree tree("", "<ui:textview-p>One<ui:textview-br/>Two</ui:textview-p><ui:textview-p>Three</ui:textview-p>"
					   "Loose<ui:textview-p content='Four'/><ui:textview-p content=''/>");
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.values(), (Texts{"One[BR]Two", "Three", "LooseFour"}));
}

TEST(CValueList, RaisesValuesChangedOnlyWhenATextChanged)
{
	CListTree tree("separator-char=';' max-capacity='3'", paragraphs({"A;1", "B;2", "C;3", "D;4"}));
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.values(), (Texts{"A", "B", "C"}));
	ASSERT_EQ(zem_test::takeText(tree.list->runEvent(CString("update-values"))), "");
	EXPECT_EQ(tree.changed(), 0);
	// The same capacity again: no rebuild at all.
	ASSERT_EQ(zem_test::takeText(tree.list->setAttrInt(CString("max-capacity"), 3, true)), "");
	EXPECT_EQ(tree.changed(), 0);
	// No limit lets the fourth entry in; a larger limit then changes no text and raises nothing.
	ASSERT_EQ(zem_test::takeText(tree.list->setAttrInt(CString("max-capacity"), 0, true)), "");
	EXPECT_EQ(tree.changed(), 1);
	ASSERT_EQ(zem_test::takeText(tree.list->setAttrInt(CString("max-capacity"), 5, true)), "");
	EXPECT_EQ(tree.changed(), 1);
	// Only the data after the separator changes: the shown texts stay, the items do not.
	zem::CObject* content = tree.list->getChild(0)->getChild(0);
	ASSERT_EQ(zem_test::takeText(content->setAttr(CString("value"), CString("A;9"), true)), "");
	ASSERT_EQ(zem_test::takeText(tree.list->runEvent(CString("update-values"))), "");
	EXPECT_EQ(tree.changed(), 2);
	EXPECT_EQ(tree.items()[0], "A;9");
	EXPECT_EQ(tree.values()[0], "A");
}

TEST(CValueList, SetValuesReplacesBothListsAndAlwaysAnnounces)
{
	CListTree tree("separator-char=';' add-empty-value='true'", paragraphs({"A;1"}));
	ASSERT_EQ(tree.error, "");
	const zem::CStringList texts = zem_test::stringListOf({"X;1", "Y"});
	ASSERT_EQ(zem_test::takeText(tree.list->setValues(texts)), "");
	ASSERT_EQ(zem_test::takeText(tree.list->setValues(texts)), "");
	EXPECT_EQ(tree.changed(), 2);
	// Given texts are shown whole; the leading count of the last rebuild stays.
	EXPECT_EQ(tree.values(), (Texts{"X;1", "Y"}));
	EXPECT_EQ(tree.items(), (Texts{"X;1", "Y"}));
	EXPECT_EQ(tree.list->getLeadingCount(), 1);
}

} // namespace
} // namespace ZEM_UNITY_ID
