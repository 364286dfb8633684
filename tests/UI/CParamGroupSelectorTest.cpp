// The parameter group selector: the group from its parameter or its fixed index, mapped through
// the active groups, and when "group-change" is raised.
#include "UI/CParamGroupSelector.h"

#include "UI/CValueList.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CParamGroupSelector;
using zem::CString;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;

std::string paragraphs(const zem_test::Texts& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

// The group parameter "sel": one value from -10 to 10, single group and element.
void describeSelection(CRecordingConnector& connector)
{
	CParamSpec sel{"Group"};
	sel.isSingleGroup = true;
	sel.isSingleElement = true;
	sel.minValues = {-10.0};
	sel.maxValues = {10.0};
	connector.describe("sel", sel, {{0.0}});
}

// The selector "ui.groupsel" with the attributes given, a manual list of active groups (when
// entries are given) and, on request, the group parameter on "ui.sel-bridge". A listener
// "watch.groups" follows its "group-change".
struct CSelectorTree : zem_test::CUIParamTree
{
	CSelectorTree(const std::string& attrs, const zem_test::Texts* groups, bool withParam)
		: CUIParamTree("GroupSelector" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("sel-bridge", "sel") + "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' " +
				  (groups != nullptr ? "active-groups-list='.active-groups-list' " : "") + attrs + ">" +
				  (groups != nullptr ? "<ui:value-list-manual name='active-groups-list'>" + paragraphs(*groups) + "</ui:value-list-manual>" : "") +
				  (withParam ? "<ui:ui-param name='ui-param-group' bridge='ui.sel-bridge'/>" : "") + "</ui:param-group-selector>",
			  "<core:object name='watch'/>", describeSelection)
	{
		selector = get<CParamGroupSelector>("ui.groupsel");
		list = get<zem::CValueList>("ui.groupsel.active-groups-list");
		listener = zem_test::listenGroups(find("watch"), "groups", selector);
	}
	int announced() const { return listener->getAttrInt("count"); }
	int lastIndex() const { return listener->getAttrInt("index"); }
	std::string setParam(double value) const { return connector->sendValues("sel", 0, 0, {value}); }

	static inline int made = 0;
	CParamGroupSelector* selector = nullptr;
	zem::CValueList* list = nullptr;
	zem::CObject* listener = nullptr;
};

TEST(CParamGroupSelector, ParsesTheGroupAfterTheLastSemicolon)
{
	const std::pair<const char*, std::int32_t> cases[] = {
		{"Stereo;2", 1}, {"Mono;1", 0}, {"X", 0}, {"X;0", -1}, {"X;", -1}, {"X;abc", -1}, {"a;b;3", 2}, {"Hex;0x10", 15}};
	for (const auto& [value, group] : cases)
		EXPECT_EQ(CParamGroupSelector::parseItemGroupIndex(CString(value)), group) << value;
}

TEST(CParamGroupSelector, MapsTheRoundedParameterThroughTheActiveGroups)
{
	const zem_test::Texts groups{"Stereo;1", "Mid/Side;3"};
	CSelectorTree tree("group-index='0'", &groups, true);
	ASSERT_EQ(tree.error, "");
	ASSERT_TRUE(tree.selector->isUIParamActive());
	const std::pair<double, std::int32_t> cases[] = {{1.6, 2}, {1.4, 0}, {-0.5, 0}, {2.0, 2}, {0.0, 0}, {7.0, 0}};
	for (const auto& [value, group] : cases)
	{
		ASSERT_EQ(tree.setParam(value), "");
		EXPECT_EQ(tree.selector->getGroupIndex(), group) << value;
		EXPECT_EQ(tree.selector->getLastGroupIndex(), group) << value;
	}
	// While the parameter is active a new index goes to the parameter, not to the fixed index.
	tree.connector->clear();
	ASSERT_EQ(zem_test::takeText(tree.selector->setGroupIndex(2)), "");
	ASSERT_EQ(tree.connector->count("change-param"), 1);
	EXPECT_EQ(tree.connector->of("change-param")[0]->values, (std::vector<double>{2.0}));
	EXPECT_EQ(tree.selector->getFixedGroupIndex(), 0);
	EXPECT_EQ(tree.selector->getGroupIndex(), 2);
}

TEST(CParamGroupSelector, FixedIndexWithoutAParameter)
{
	// A negative fixed index is returned as it is, list or no list.
	CSelectorTree none("group-index='-1'", nullptr, false);
	ASSERT_EQ(none.error, "");
	EXPECT_EQ(none.selector->getGroupIndex(), -1);
	const zem_test::Texts groups{"Stereo;1", "Mid/Side;3"};
	CSelectorTree listed("group-index='-1'", &groups, false);
	ASSERT_EQ(listed.error, "");
	EXPECT_EQ(listed.selector->getGroupIndex(), -1);
	// Only invalid values: any other candidate becomes group 0.
	const zem_test::Texts invalid{"X;0", "Y;", "Z;abc"};
	CSelectorTree broken("group-index='3'", &invalid, false);
	ASSERT_EQ(broken.error, "");
	EXPECT_EQ(broken.selector->getGroupIndex(), 0);
	// No list: the candidate itself.
	CSelectorTree plain("group-index='5'", nullptr, false);
	ASSERT_EQ(plain.error, "");
	EXPECT_EQ(plain.selector->getGroupIndex(), 5);
}

TEST(CParamGroupSelector, AnnouncesOnlyChangedGroups)
{
	const zem_test::Texts groups{"Stereo;1", "Mid/Side;3"};
	CSelectorTree tree("group-index='2'", &groups, false);
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.selector->getLastGroupIndex(), 2);
	ASSERT_EQ(zem_test::takeText(tree.selector->setAttrInt(CString("group-index"), 2, true)), "");
	EXPECT_EQ(tree.announced(), 0);
	ASSERT_EQ(zem_test::takeText(tree.selector->setAttrInt(CString("group-index"), 0, true)), "");
	EXPECT_EQ(tree.announced(), 1);
	EXPECT_EQ(tree.lastIndex(), 0);
	ASSERT_EQ(zem_test::takeText(tree.selector->setGroupIndex(2)), "");
	EXPECT_EQ(tree.announced(), 2);
	EXPECT_EQ(tree.lastIndex(), 2);
	// The list loses the current group: the first listed group takes over.
	ASSERT_EQ(zem_test::takeText(tree.list->setValues(zem_test::stringListOf({"Quad;4", "Stereo;1"}))), "");
	EXPECT_EQ(tree.announced(), 3);
	EXPECT_EQ(tree.lastIndex(), 3);
	// The interface client's group count recomputes too, and changes nothing here.
	ASSERT_EQ(tree.connector->sendGroupCount(4), "");
	EXPECT_EQ(tree.announced(), 3);
}

TEST(CParamGroupSelector, ListsTheDistinctValidGroups)
{
	const zem_test::Texts groups{"A;2", "B;1", "C;2", "D;0"};
	CSelectorTree tree("group-index='0'", &groups, false);
	ASSERT_EQ(tree.error, "");
	zem::CArray<std::int32_t> indices;
	indices.add(7);
	tree.selector->getGroupIndexList(indices);
	ASSERT_EQ(indices.count(), 2);
	EXPECT_EQ(indices[0], 1);
	EXPECT_EQ(indices[1], 0);
	CSelectorTree none("group-index='0'", nullptr, false);
	ASSERT_EQ(none.error, "");
	none.selector->getGroupIndexList(indices);
	EXPECT_EQ(indices.count(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
