// The instance's preset stepper: which program each arrow asks for, the readout following the
// instance bank's updates, and the rename of the current program, over a recording connector.
#include "UI/Controls/CInstancePresetSelector.h"

#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessage.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CUIParamTree;

// The readout sits one level down, inside the preset-name view, and the selector is given a dotted
// path to it. The path has to follow the nesting: rename or move either view and both
// 'preset-name-readout' and the lookup in title() must change with it.
constexpr const char* kSelectorXml =
	"<ui:instance-preset-selector name='selector' interface-client='ui.interface-client' param-registry='plugin.param-registry' "
	"preset-name-readout='.preset-name.readout'>"
	"<ui:view name='preset-name'><ui:readout name='readout' is-read-only='true' title=''/></ui:view>"
	"</ui:instance-preset-selector>";

class CInstancePresetSelector : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A failed ASSERT in SetUp keeps the test body from running, so the tests can use
		// selector() without checking it for null themselves.
		tree = std::make_unique<CUIParamTree>("InstancePresetSelector.xml", kSelectorXml, "");
		ASSERT_EQ(tree->error, "");
		ASSERT_NE(nullptr, selector());
	}
	zem::CInstancePresetSelector* selector() const { return tree->get<zem::CInstancePresetSelector>("ui.selector"); }
	std::string title() const { return zem_test::text(tree->find("ui.selector.preset-name.readout")->getAttrString("title")); }

	// Builds the registry update field by field. The order of the writes is the message's layout:
	// listener id, factory flag, a string, current index, number of names, then the names. The
	// result is the error text of the delivery, empty on success.
	std::string sendRegistry(bool fromFactory, std::int32_t current, const std::vector<std::string>& names) const
	{
		zem::CParamInterfaceMessage message("update-registry");
		message.writeInt(selector()->getListenerId());
		message.writeInt(fromFactory ? 1 : 0);
		message.writeString(CString("zz99"));
		message.writeInt(current);
		message.writeInt(static_cast<std::int32_t>(names.size()));
		for (const std::string& name : names)
			message.writeString(CString(name.c_str()));
		return tree->connector->deliver(message);
	}
	// The names carry the "zz99:" prefix that matches the string sent in the message; the readout
	// shows only what follows it, so "zz99:Drum Slam" appears as "Drum Slam".
	std::string sendThree(std::int32_t current) const { return sendRegistry(false, current, {"zz99:Soft", "zz99:Drum Slam", "zz99:Vocal"}); }
	std::string run(const char* event) const { return zem_test::takeText(selector()->runEvent(CString(event))); }

	// The programs asked for so far, from "set-current-program" (listener id, index).
	std::vector<std::int32_t> programRequests() const
	{
		std::vector<std::int32_t> indices;
		for (const zem_test::CSentCommand& sent : tree->connector->sent)
		{
			if (sent.command != "set-current-program")
				continue;
			// The bytes begin with the command's own name, so that string has to be read off
			// before the two four-byte numbers line up.
			zem::CMemoryReader reader(sent.bytes.data(), static_cast<std::int32_t>(sent.bytes.size()));
			CString command;
			std::int32_t listener = 0;
			std::int32_t index = 0;
			// EXPECT is used because ASSERT returns without a value, which does not compile in a
			// function returning a vector.
			EXPECT_EQ(zem_test::takeText(reader.readString(command)), "");
			EXPECT_EQ(zem_test::takeText(reader.read(&listener, 4)), "");
			EXPECT_EQ(zem_test::takeText(reader.read(&index, 4)), "");
			EXPECT_EQ(listener, selector()->getListenerId());
			indices.push_back(index);
		}
		return indices;
	}
	int commandCount(const char* command) const
	{
		int count = 0;
		for (const zem_test::CSentCommand& sent : tree->connector->sent)
			count += sent.command == command ? 1 : 0;
		return count;
	}

	std::unique_ptr<CUIParamTree> tree;
};

TEST_F(CInstancePresetSelector, TheArrowsWrapAroundThePrograms)
{
	// programRequests() compares the sent id with the selector's own, which would also match if
	// both were -1; this check rules that out.
	ASSERT_NE(selector()->getListenerId(), -1);
	struct CCase
	{
		std::int32_t current;
		const char* event;
		std::int32_t asked;
	};
	// Three programs give the indices 0 to 2. From -1, next goes to 0 and prev to the last, 2;
	// from 5, past the end, both arrows go to 0.
	const CCase cases[] = {
		{2, "next-preset", 0},
		{0, "prev-preset", 2},
		{1, "next-preset", 2},
		{1, "prev-preset", 0},
		{-1, "next-preset", 0},
		{-1, "prev-preset", 2},
		{5, "next-preset", 0},
		{5, "prev-preset", 0},
	};
	for (const CCase& c : cases)
	{
		// The connector keeps adding to its list, so without clearing it the requests of earlier
		// cases would be counted here.
		tree->connector->sent.clear();
		ASSERT_EQ(sendThree(c.current), "");
		ASSERT_EQ(run(c.event), "");
		EXPECT_EQ(programRequests(), std::vector<std::int32_t>{c.asked}) << c.event << " from " << c.current;
		// The selector keeps what the registry said until it says more.
		EXPECT_EQ(selector()->getCurrentProgram(), c.current);
	}
}

TEST_F(CInstancePresetSelector, BeforeTheFirstUpdateTheArrowsSendNothing)
{
	ASSERT_EQ(run("next-preset"), "");
	ASSERT_EQ(run("prev-preset"), "");
	EXPECT_TRUE(programRequests().empty());
	ASSERT_EQ(sendThree(0), "");
	// An empty list after a filled one must silence the arrows again, since a wrap over zero
	// programs has no index to ask for.
	ASSERT_EQ(sendRegistry(false, -1, {}), "");
	ASSERT_EQ(run("next-preset"), "");
	EXPECT_TRUE(programRequests().empty());
}

TEST_F(CInstancePresetSelector, TheReadoutShowsTheInstanceBanksCurrentName)
{
	ASSERT_EQ(sendThree(1), "");
	EXPECT_EQ(title(), "Drum Slam");
	// The factory bank's lists are someone else's.
	ASSERT_EQ(sendRegistry(true, -1, {"Factory ROM:One", "Factory ROM:Two"}), "");
	EXPECT_EQ(title(), "Drum Slam");
	// Index 3 is one past the last of three names, so the title must become empty and not keep
	// "Drum Slam".
	ASSERT_EQ(sendThree(3), "");
	EXPECT_EQ(title(), "");
}

TEST_F(CInstancePresetSelector, TheReadoutsTextRenamesTheCurrentProgramOnly)
{
	zem::CObject* readout = tree->find("ui.selector.preset-name.readout");
	ASSERT_EQ(sendThree(-1), "");
	ASSERT_EQ(zem_test::takeText(readout->setAttr(CString("title"), CString("Mine"), true)), "");
	ASSERT_EQ(run("text-changed"), "");
	EXPECT_EQ(commandCount("rename-preset"), 0);
	ASSERT_EQ(sendThree(2), "");
	// The update for program 2 writes that program's name into the readout, so the typed text has
	// to be set again before the event.
	ASSERT_EQ(zem_test::takeText(readout->setAttr(CString("title"), CString("Mine"), true)), "");
	ASSERT_EQ(run("text-changed"), "");
	EXPECT_EQ(commandCount("rename-preset"), 1);
}

} // namespace
} // namespace ZEM_UNITY_ID
