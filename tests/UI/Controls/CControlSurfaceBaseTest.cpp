// The curve control surface's start-up over a headless tree: the attributes it reads, the band
// auto types, its exported start values and colour slots, and the events it raises.
#include "UI/Controls/CControlSurfaceBase.h"

#include "UI/CColorSlotTable.h"
#include "UI/CWindowRenderer.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CBandAutoType = zem::CControlSurfaceStructs::CBandAutoType;

// Puts the type first in each row, although the attribute's text gives it last, so the expected
// rows below read {type, low, high}.
std::vector<std::vector<int>> rowsOf(const zem::CControlSurfaceBase& surface)
{
	std::vector<std::vector<int>> rows;
	for (const CBandAutoType& row : surface.getBandAutoTypes())
		rows.push_back({row.filterType, row.lowX, row.highX});
	return rows;
}

TEST(CControlSurfaceBase, BandAutoTypesAreTriplesOfLowHighAndType)
{
	struct CCase
	{
		const char* text;
		std::vector<std::vector<int>> rows;
	};
	// The text is read three numbers at a time as low, high, type: "100,7000,1" becomes {1, 100,
	// 7000}. In the second case 7 and 8 fill no triple and are dropped. In the third, 0x10 and #10
	// both read as 16 and a word reads as 0, which still gives a row.
	const CCase cases[] = {
		{"0,100,2, 100,7000,1,  7000,96000,3", {{2, 0, 100}, {1, 100, 7000}, {3, 7000, 96000}}},
		{"1,2,3,4,5,6,7,8", {{3, 1, 2}, {6, 4, 5}}},
		{"0x10,#10,abc", {{0, 16, 16}}},
		{"", {}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.text);
		CControlSurfaceTree tree(std::string("add-band-auto-types='") + c.text + "'", "");
		ASSERT_EQ(tree.error(), "");
		// Stops the case here, since the next line dereferences the surface.
		ASSERT_NE(tree.surface, nullptr);
		EXPECT_EQ(rowsOf(*tree.surface), c.rows);
	}
}

TEST(CControlSurfaceBase, RulerTargetsOnePerPath)
{
	// Paths are split at spaces, and leading, trailing or doubled spaces add no empty path: "
	// ^ruler-a " counts 1.
	for (const auto& [paths, count] : std::vector<std::pair<std::string, int>>{{"", 0}, {"^ruler-a  ^ruler-b", 2}, {" ^ruler-a ", 1}})
	{
		CControlSurfaceTree tree("ruler='" + paths + "'", "");
		ASSERT_EQ(tree.error(), "") << paths;
		EXPECT_EQ(tree.surface->getRulerCount(), count) << paths;
	}
	// The count follows the paths in the attribute, not the objects they lead to. Both targets
	// here are plain views, so the count is 2 while getRuler(0) is null; a caller has to test each
	// ruler for null even below the count.
	CControlSurfaceTree tree("ruler='^ruler-a  ^ruler-b'", "");
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(tree.surface->getRuler(0), nullptr) << "a plain view is no ruler";
}

TEST(CControlSurfaceBase, SimpleXYModeAllowsFreehand)
{
	struct CCase
	{
		const char* attrs;
		bool allowed;
	};
	// Simple XY mode wins over an explicit 'false' for freehand. Without the mode the attribute
	// alone decides, as the second and third cases show.
	for (const CCase& c : {CCase{"is-simple-xy-param-mode='true' is-freehand-mode-allowed='false'", true},
			 CCase{"is-simple-xy-param-mode='false' is-freehand-mode-allowed='false'", false},
			 CCase{"is-freehand-mode-allowed='true'", true}})
	{
		CControlSurfaceTree tree(c.attrs, "");
		ASSERT_EQ(tree.error(), "") << c.attrs;
		EXPECT_EQ(tree.surface->isFreehandModeAllowed(), c.allowed) << c.attrs;
	}
}

TEST(CControlSurfaceBase, ExportedStartValuesAndColourSlots)
{
	// The authored 'top' and '4' must not survive: start-up exports its own values over them,
	// "bottom" and "-1". The two authored colours are kept instead and turn up as slots 3 and 6.
	CControlSurfaceTree tree("curpos-alignment='top' curpos-band-sel='4' segment-underlay-color='/CSSegmentUnderlay'"
							 " colorized-bands-color-modifier='/CSPointMod'",
		"");
	ASSERT_EQ(tree.error(), "");
	zem::CControlSurfaceBase& surface = *tree.surface;
	const std::vector<std::pair<const char*, const char*>> exported{{"curpos-active-color", "Default"},
		{"curpos-alignment", "bottom"}, {"curpos-band-sel", "-1"}, {"curpos-hide-labels", "1"}, {"curpos-hide-spectrum", "1"},
		{"curpos-hide-values", "1"}, {"curpos-hide-td-values", "1"}};
	for (const auto& [name, value] : exported)
		EXPECT_EQ(zem_test::text(surface.getAttrString(name)), value) << name;
	EXPECT_EQ(surface.getAttrInt("current-graph-point"), -1);

	ASSERT_NE(surface.getColorSlots(), nullptr);
	const zem::CStringList& slots = surface.getColorSlots()->slotNames;
	// The order matters, because a colour is found by its slot index. A new name put in the middle
	// would shift those after it.
	const std::vector<std::string> names{"/CSSelectBG", "/CSSelectLine", "/CSSegment", "/CSSegmentUnderlay", "/CrosshairLine",
		"/GraphCurrentLines", "/CSPointMod"};
	// More slots may follow these seven. The assertion also keeps the loop from indexing past the
	// end of a shorter list.
	ASSERT_GE(slots.count(), 7);
	for (int slot = 0; slot < 7; ++slot)
		EXPECT_EQ(zem_test::text(*slots[slot]), names[static_cast<std::size_t>(slot)]) << slot;
	for (int region = 0; region < 3; ++region)
		EXPECT_GE(surface.getDrawRegion(region), 0) << region;
}

// Ready once, then the colourised state for the graph; every rendered frame steps the
// auto-scroll.
TEST(CControlSurfaceBase, StartUpRaisesReadyThenTheColourisedState)
{
	CControlSurfaceTree tree("", "");
	ASSERT_EQ(tree.error(), "");
	ASSERT_NE(tree.events(), nullptr);
	// Comparing the whole list fixes the order and also that neither event is raised twice.
	EXPECT_EQ(tree.events()->events, (std::vector<std::string>{"control-surface-ready", "colorized-bands-enable-changed"}));
	zem::CWindowRenderer* renderer = tree.surface->getWindowRenderer();
	ASSERT_NE(renderer, nullptr);
	// The listener is looked up by the renderer's full name, the key under which the surface must
	// have subscribed to "render".
	EXPECT_TRUE(tree.surface->isListening(renderer->getFullName(), zem::CString("render")));

	// The attribute announces a change, and only a change.
	tree.events()->events.clear();
	// The same value is set twice on purpose. The event list was cleared just before, so the
	// single entry expected below proves that the second call raised nothing.
	ASSERT_EQ(zem_test::takeText(tree.surface->setAttr(zem::CString("colorized-bands-enable"), zem::CString("true"), true)), "");
	ASSERT_EQ(zem_test::takeText(tree.surface->setAttr(zem::CString("colorized-bands-enable"), zem::CString("true"), true)), "");
	EXPECT_EQ(tree.events()->events, std::vector<std::string>{"colorized-bands-enable-changed"});
	EXPECT_TRUE(tree.surface->isColorizedBandsEnabled());
}

// What the graph asks: hues from the points' x, current bands from the selection and the
// given index.
TEST(CControlSurfaceBase, AnswersTheGraph)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"));
	ASSERT_EQ(tree.error(), "");
	zem::CControlSurfaceBase& surface = *tree.surface;
	EXPECT_NEAR(surface.getBandColorValue(1), 0.2, 1e-9);
	EXPECT_EQ(surface.getBandColorValue(40), 0.0);
	// Both arrays are handed to both calls, so the second call finds in them what the first one
	// left.
	zem::CArray<int> current;
	zem::CArray<int> previous;
	// The result tells whether the list of current bands changed: true for the first call with
	// index 2, false when the same index gives the same list.
	EXPECT_TRUE(surface.updateCurrentGraphs(2, current, previous));
	ASSERT_EQ(current.count(), 1);
	EXPECT_EQ(current[0], 2);
	EXPECT_FALSE(surface.updateCurrentGraphs(2, current, previous)) << "the same list again";
}

} // namespace
} // namespace ZEM_UNITY_ID
