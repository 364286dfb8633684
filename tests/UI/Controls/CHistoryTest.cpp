// The undo bar: the interface client's copy of the history in the list, the drop-down's selection
// and the buttons, and the moves it asks the audio side for, over a recording connector.
#include "UI/Controls/CHistory.h"

#include "Other/CParamInterfaceMessage.h"
#include "UI/CValueList.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CUIParamTree;

std::string historyXml(bool isLogEnabled, bool withList = true, bool withSelect = true)
{
	return std::string("<ui:history name='history' interface-client='ui.interface-client' is-log-enabled='")
		+ (isLogEnabled ? "true" : "false") + "'>" + (withList ? "<ui:value-list-manual name='history-list'/>" : "")
		+ "<ui:view name='button-undo'/><ui:view name='button-redo'/>"
		+ (withSelect ? "<ui:view name='button-select' selected-item='-7'/>" : "") + "</ui:history>";
}

class CHistory : public ::testing::Test
{
protected:
	CUIParamTree& open(bool isLogEnabled = true, bool withSelect = true)
	{
		tree = std::make_unique<CUIParamTree>("History" + std::to_string(++made) + ".xml", historyXml(isLogEnabled, true, withSelect), "");
		EXPECT_EQ(tree->error, "");
		return *tree;
	}
	zem::CHistory* history() const { return tree->get<zem::CHistory>("ui.history"); }
	zem::CView* view(const char* name) const { return tree->get<zem::CView>((std::string("ui.history.") + name).c_str()); }
	bool disabled(const char* name) const { return view(name)->getAttrBool("is-disabled"); }

	// The audio side's copy of the history: count entries, the position given.
	static void writeHistory(zem::CParamInterfaceMessage& message, std::int32_t count, std::int32_t position)
	{
		message.writeInt(position);
		message.writeInt(count);
		for (std::int32_t i = 0; i < count; ++i)
			message.writeString(i == 0 ? CString("Undo history start") : CString(("Step " + std::to_string(i)).c_str()));
	}
	std::string sendHistory(std::int32_t count, std::int32_t position) const
	{
		zem::CParamInterfaceMessage message("update-undo-history");
		writeHistory(message, count, position);
		return tree->connector->deliver(message);
	}
	// The positions asked for so far.
	std::vector<std::int32_t> requests() const
	{
		std::vector<std::int32_t> positions;
		for (const zem_test::CSentCommand& sent : tree->connector->sent)
			if (sent.command == "set-undo-history-pos")
				positions.push_back(sent.id);
		return positions;
	}

	std::unique_ptr<CUIParamTree> tree;
	int made = 0;
};

TEST_F(CHistory, TheButtonsFollowTheReportedPosition)
{
	open();
	struct CCase
	{
		std::int32_t count, position;
		bool undoDisabled, redoDisabled;
	};
	const CCase cases[] = {
		{1, 0, true, true},
		{5, 2, false, false},
		{5, 4, false, true},
		{5, 0, true, false},
		{0, 0, true, true},
		{5, -1, true, true},
	};
	for (const CCase& c : cases)
	{
		ASSERT_EQ(sendHistory(c.count, c.position), "");
		const std::string label = std::to_string(c.count) + " at " + std::to_string(c.position);
		EXPECT_EQ(disabled("button-undo"), c.undoDisabled) << label;
		EXPECT_EQ(disabled("button-redo"), c.redoDisabled) << label;
		EXPECT_EQ(view("button-select")->getAttrInt("selected-item"), c.position) << label;
		EXPECT_EQ(tree->get<zem::CValueList>("ui.history.history-list")->getValues().count(), c.count) << label;
	}
}

TEST_F(CHistory, BeforeAnyHistoryBothButtonsAreDisabled)
{
	open();
	// The client asked for the history at start; nothing has come back in this tree.
	EXPECT_TRUE(disabled("button-undo"));
	EXPECT_TRUE(disabled("button-redo"));
}

TEST_F(CHistory, UndoRedoAndTheDropDownAskForPositionsWithoutChangingAnything)
{
	open();
	ASSERT_EQ(sendHistory(5, 2), "");
	ASSERT_EQ(zem_test::takeText(history()->runEvent(CString("undo-clicked"))), "");
	ASSERT_EQ(zem_test::takeText(history()->runEvent(CString("redo-clicked"))), "");
	zem::CAttrMap params;
	params.findOrInsertCStr("index")->value.setFromString(CString("0"));
	ASSERT_EQ(zem_test::takeText(history()->runEvent(CString("popup-result"), params)), "");
	EXPECT_EQ(requests(), (std::vector<std::int32_t>{1, 3, 0}));
	// Only the answer moves the bar.
	EXPECT_EQ(tree->client->getUndoPos(), 2);
	EXPECT_EQ(view("button-select")->getAttrInt("selected-item"), 2);
	ASSERT_EQ(sendHistory(5, 0), "");
	EXPECT_TRUE(disabled("button-undo"));
	EXPECT_EQ(view("button-select")->getAttrInt("selected-item"), 0);
}

// A step just pushed is told back at the connector's next poll: a click before it moves from the
// position the audio side has now, one step a click, not from the bar's older copy.
TEST_F(CHistory, AClickRightAfterANewStepMovesFromTheNewPosition)
{
	open();
	ASSERT_EQ(sendHistory(4, 3), "");
	for (const auto& [click, count, position, asked] :
		{std::tuple{"undo-clicked", 5, 4, 3}, std::tuple{"redo-clicked", 5, 2, 3}})
	{
		SCOPED_TRACE(click);
		tree->connector->sent.clear();
		zem::CParamInterfaceMessage waiting("update-undo-history");
		writeHistory(waiting, count, position);
		tree->connector->queue(waiting);
		ASSERT_EQ(zem_test::takeText(history()->runEvent(CString(click))), "");
		EXPECT_EQ(requests(), (std::vector<std::int32_t>{asked}));
		EXPECT_EQ(view("button-select")->getAttrInt("selected-item"), position) << "the bar shows what came";
	}
}

// The drop-down belongs to the log: with it the history needs one, without it a tree may leave it
// out, and one that is there anyway is left alone.
TEST_F(CHistory, OnlyTheLogNeedsAndMovesTheSelectButton)
{
	CUIParamTree needed("HistoryNoSelect.xml", historyXml(true, true, false), "");
	EXPECT_NE(needed.error.find("Unable to find object '.button-select'"), std::string::npos) << needed.error;

	open(false, false);
	ASSERT_EQ(sendHistory(3, 1), "");
	EXPECT_FALSE(disabled("button-undo"));
	EXPECT_FALSE(disabled("button-redo"));

	open(false, true);
	ASSERT_EQ(sendHistory(3, 1), "");
	EXPECT_FALSE(disabled("button-undo"));
	EXPECT_EQ(view("button-select")->getAttrInt("selected-item"), -7);
}

TEST_F(CHistory, AMissingListIsAFindErrorNamingTheHistory)
{
	CUIParamTree broken("HistoryNoList.xml", historyXml(true, false), "");
	EXPECT_NE(broken.error.find("Unable to find object '.history-list'"), std::string::npos) << broken.error;
	EXPECT_NE(broken.error.find("history"), std::string::npos) << broken.error;
}

} // namespace
} // namespace ZEM_UNITY_ID
