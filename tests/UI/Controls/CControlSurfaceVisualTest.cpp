// The curve surface's drawing: point views from the layers, labels, slider tracks and their
// limit, the display list, and the picture of five bands.
#include "UI/Controls/CControlSurfaceVisual.h"

#include "Core/CErrorChain.h"
#include "Other/CPixelBlend.h"
#include "UI/CColorSlotTable.h"
#include "support/ControlSurfaceDrawing.h"
#include "support/AllocationHook.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CBandRows;
using zem_test::CDrawnSurface;
using CPointRef = CControlSurfaceStructs::CPointRef;
using CDrawItem = CControlSurfaceVisual::CDrawItem;
using CSliderTrack = CControlSurfaceStructs::CSliderTrack;

// Where the hover put the snap marker (its own work is the hover's).
struct CSnapAccess : CControlSurfaceVisual
{
	// The members are protected, so a derived class cannot reach them through a plain reference to
	// the base. A member pointer formed in the derived class still has the base's type and
	// therefore works on any surface.
	static void set(CControlSurfaceVisual& surface, double x, double y)
	{
		surface.*(&CSnapAccess::snapX) = x;
		surface.*(&CSnapAccess::snapY) = y;
	}
};
void setSnap(CControlSurfaceVisual& surface, double x, double y)
{
	CSnapAccess::set(surface, x, y);
}

// A layer of fixed points ("x,y,kind" each; kind "point" or "anchor").
std::string pointLayer(const std::string& name, const std::vector<std::string>& points, const std::string& attrs = "")
{
	// Each text is cut at its two commas: "0.1,0.5,point" has them at 3 and 7, giving x "0.1", y
	// "0.5" and kind "point". Both commas must be there, as nothing checks for them.
	std::string children;
	for (const std::string& p : points)
	{
		const std::size_t a = p.find(',');
		const std::size_t b = p.find(',', a + 1);
		children += "<ui:cs-point name='p' x='" + p.substr(0, a) + "' y='" + p.substr(a + 1, b - a - 1) + "' kind='" +
			p.substr(b + 1) + "' color='1' is-fixed-y='true'/>";
	}
	// The caller's attributes come after the fixed ones and must not repeat any of them, since an
	// element may carry an attribute only once.
	return "<ui:control-surface-layer name='" + name + "' min-max-x='ui.xs' min-max-y='ui.ys' color='1' is-editable='true' " +
		attrs + ">" + children + "</ui:control-surface-layer>";
}

// Writes each view as "layer:point" in list order, so one comparison covers both which views exist
// and how they are sorted.
std::vector<std::string> viewLayers(const CControlSurfaceVisual& surface)
{
	std::vector<std::string> made;
	for (const CControlSurfaceStructs::CPointView& view : surface.getPointViews())
		made.push_back(std::to_string(view.layer) + ":" + std::to_string(view.point));
	return made;
}

// A view without a colour name gives an empty text, so a missing name fails the comparison instead
// of being dereferenced.
std::string nameOf(const CControlSurfaceStructs::CPointView& view)
{
	return view.colorName != nullptr ? zem_test::text(*view.colorName) : std::string();
}

// The image items of the display list as "index@opacity name" (x, y checked separately).
std::vector<const CDrawItem*> imageItems(const CControlSurfaceVisual& surface, std::int32_t index)
{
	// The pointers lead into the surface's own display list and are good only until it is built
	// again. A negative index takes the images of every number.
	std::vector<const CDrawItem*> found;
	for (std::int32_t i = 0; i < surface.getDrawItemCount(); ++i)
	{
		const CDrawItem& item = surface.getDrawItem(i);
		if (item.kind == CDrawItem::kImage && (index < 0 || item.imageIndex == index))
			found.push_back(&item);
	}
	return found;
}

TEST(CControlSurfaceVisual, PointViewsComeFromTheVisibleLayersLaterFirst)
{
	const std::string a = pointLayer("a", {"0.1,0.5,point", "0.3,0.5,point"});
	// Layer b is declared second and comes first in the list, while the points within a layer keep
	// their own order: 1:0, then 0:0 and 0:1.
	const struct
	{
		const char* label;
		std::string children;
		std::vector<std::string> views;
	} cases[] = {
		{"B's views come first", a + pointLayer("b", {"0.7,0.2,point"}), {"1:0", "0:0", "0:1"}},
		{"a hidden layer has none", a + pointLayer("b", {"0.7,0.2,point"}, "is-hidden='true'"), {"0:0", "0:1"}},
		{"an empty layer has none", pointLayer("a", {}) + pointLayer("b", {"0.7,0.2,point"}), {"1:0"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		CDrawnSurface drawn("", c.children);
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		EXPECT_EQ(viewLayers(drawn.surface()), c.views);
	}
}

TEST(CControlSurfaceVisual, PointViewsSitWhereTheirPositionsPutThem)
{
	// One point inside the range, one anchor, one above the top and one beyond the right edge.
	const std::string layer = pointLayer("a", {"0.5,0.25,point", "0.2,0.7,anchor", "0.8,1.2,point", "1.5,0.5,point"});
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		CDrawnSurface drawn("", layer);
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open(scale);
		const CControlSurfaceVisual& surface = drawn.surface();
		// Outside slider mode the plot is the whole view (201 × 101 at the scale).
		EXPECT_EQ(surface.getPlotX(), 0.0);
		EXPECT_EQ(surface.getPlotY(), 0.0);
		ASSERT_EQ(surface.getPlotWidth(), 201.0 * scale);
		ASSERT_EQ(surface.getPlotHeight(), 101.0 * scale);
		// Position 1 in x lies on the last pixel, so the span is one less than the width: 200 at
		// scale 1. The height is used in full, which puts y 0.25 at 75.75.
		const double w = surface.getPlotWidth() - 1.0;
		const double h = surface.getPlotHeight();
		const auto& views = surface.getPointViews();
		ASSERT_EQ(views.count(), 4);
		const struct
		{
			double x, y;
			bool inRange, anchor;
			std::int32_t image;
		} expected[] = {
			{0.5 * w, 0.75 * h, true, false, 0},
			// An anchor fixed in y sits 15 scaled pixels above the bottom whatever its y.
			{0.2 * w, h - 15.0 * scale, true, true, 30},
			// y 1.2 is drawn on the top edge and is out of range; so is x 1.5 on the right.
			{0.8 * w, 0.0, false, false, 0},
			{w, 0.5 * h, false, false, 0},
		};
		for (int i = 0; i < 4; ++i)
		{
			SCOPED_TRACE(i);
			EXPECT_NEAR(views[i].x, expected[i].x, 1e-9);
			EXPECT_NEAR(views[i].y, expected[i].y, 1e-9);
			EXPECT_EQ(views[i].isInRange, expected[i].inRange);
			EXPECT_EQ(views[i].isAnchor, expected[i].anchor);
			EXPECT_EQ(views[i].image, expected[i].image);
			// Window positions are whole pixels, while x, y and the hit rectangle keep their
			// fractions. The view starts at window x 0, so no offset is added.
			EXPECT_EQ(views[i].windowX, static_cast<std::int32_t>(std::lround(expected[i].x)));
			EXPECT_EQ(nameOf(views[i]), "CSPoint");
			// The hit rectangle: the image's scaled size times 0.85 (an anchor 0.7 more).
			const double size = (expected[i].anchor ? 9.0 * 0.7 : 12.0) * scale * 0.85;
			// At scale 1 a point gets 12 * 0.85 = 10.2 pixels and an anchor 9 * 0.7 * 0.85 =
			// 5.355; scale 2 doubles both.
			EXPECT_NEAR(views[i].hitWidth, size, 1e-9);
			EXPECT_NEAR(views[i].hitX, views[i].x - size / 2.0, 1e-9);
		}
	}
}

TEST(CControlSurfaceVisual, ABandSwitchedOffTakesTheSwatchsFirstColour)
{
	CBandRows rows;
	// A mode of 0 means the band is off. The row has five entries, but the default count is 3, so
	// the last two never become points.
	rows.mode = {0.0, 2.0, 3.0, 4.0, 5.0};
	CDrawnSurface drawn("", zem_test::boundLayerXml("color='1' is-editable='true'"), rows);
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open();
	const auto& views = drawn.surface().getPointViews();
	ASSERT_EQ(views.count(), 3);
	EXPECT_EQ(nameOf(views[0]), "CSPointOff");
	EXPECT_TRUE(views[0].isBandOff);
	EXPECT_EQ(nameOf(views[1]), "CSPoint");
	EXPECT_FALSE(views[1].isBandOff);
}

TEST(CControlSurfaceVisual, PointNumbersShowUpToTheLimit)
{
	CBandRows rows;
	rows.count = 5.0;
	// The template each label view is made from. It is an overlay, so the surface can place it at
	// its point.
	const std::string label = "<template name='test:point-num'><ui:view placement='overlay' width='10' height='10'/></template>";
	const struct
	{
		const char* shown;
		std::vector<std::string> titles;
	} cases[] = {
		{"0", {}},
		{"3", {"1", "2", "3", "", ""}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.shown);
		CDrawnSurface drawn(std::string("max-point-number-shown='") + c.shown + "' max-point-number-shown-groups='1' point-num-tag='test:point-num'",
			label + zem_test::boundLayerXml("color='1'"), rows);
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		const CControlSurfaceVisual& surface = drawn.surface();
		// A limit of 0 makes no label views at all. With a limit of 3 and five points there are
		// still five views, and those past the limit are hidden.
		ASSERT_EQ(surface.getLabelViewCount(), static_cast<std::int32_t>(c.titles.size()));
		for (std::int32_t k = 0; k < surface.getLabelViewCount(); ++k)
		{
			SCOPED_TRACE(k);
			CView* view = surface.getLabelView(k);
			ASSERT_NE(view, nullptr);
			// An empty title in the table stands for a label that must be hidden; its text and
			// place are then not checked.
			const bool shown = !c.titles[static_cast<std::size_t>(k)].empty();
			EXPECT_EQ(view->getAttrInt("is-hidden"), shown ? 0 : 1);
			if (shown)
			{
				EXPECT_EQ(zem_test::text(view->getAttrString("title")), c.titles[static_cast<std::size_t>(k)]);
				EXPECT_NEAR(view->viewArea()->totalRect().x, surface.getPointViews()[k].windowX, 1e-9);
			}
		}
	}
}

TEST(CControlSurfaceVisual, NothingToDrawLeavesTheViewOut)
{
	CDrawnSurface drawn("", "");
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open();
	// Without any layer prepareDraw() reports that there is nothing to draw, and the display list
	// has to be empty as well.
	EXPECT_FALSE(drawn.surface().prepareDraw());
	EXPECT_EQ(drawn.surface().getDrawItemCount(), 0);
}

// Three bands of one layer (x 0.1, 0.2, 0.3); the case sets hover, selection and flags.
TEST(CControlSurfaceVisual, MarkersAndOutlinesFollowHoverSelectionAndState)
{
	const struct
	{
		const char* label;
		const char* attrs;
		// A plain function pointer is enough because none of the lambdas captures anything; they
		// get the surface as their argument.
		void (*setUp)(CControlSurfaceVisual&);
		// Image items in list order: "index@opacity:name".
		std::vector<std::string> items;
	} cases[] = {
		{"plain", "", [](CControlSurfaceVisual&) {}, {"0@1:CSPoint", "0@1:CSPoint", "0@1:CSPoint"}},
		{"hovered", "", [](CControlSurfaceVisual& s) { s.setHoveredPoint(CPointRef{0, 1}); },
			{"0@1:CSPoint", "0@1:CSPoint_Hover", "0@1:CSPoint"}},
		{"current and selected", "",
			[](CControlSurfaceVisual& s) {
				// Both outlines follow after all the markers: image 20 at full opacity for the
				// current point 0, then image 10 at half opacity for point 2, which is only
				// selected.
				EXPECT_EQ(zem_test::takeText(s.getSelection()->setCurrentPoint(CPointRef{0, 0})), "");
				s.getSelection()->add(CPointRef{0, 2});
			},
			{"0@1:CSPoint", "0@1:CSPoint", "0@1:CSPoint", "20@1:CSSelectLine", "10@0.5:CSSelectLine"}},
		{"inactive layer", "", [](CControlSurfaceVisual& s) { s.setLayerInactive(0); },
			{"0@0.25:CSPoint", "0@0.25:CSPoint", "0@0.25:CSPoint"}},
		{"dragging with band hiding", "is-band-hiding-enabled='true'",
			[](CControlSurfaceVisual& s) {
				// Hiding needs a current band as well as the drag state. The other two markers
				// then disappear and the dragged one changes from image 0 to image 300.
				EXPECT_EQ(zem_test::takeText(s.getSelection()->setCurrentPoint(CPointRef{0, 1})), "");
				s.setPointDragState(true, true);
			},
			{"300@1:CSPoint"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		CDrawnSurface drawn(c.attrs, zem_test::boundLayerXml("color='1' is-editable='true'"));
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		CControlSurfaceVisual& surface = drawn.surface();
		// The setup runs after open(), when the layers and point views it refers to exist, and
		// before the display list is built.
		c.setUp(surface);
		ASSERT_TRUE(surface.prepareDraw());
		std::vector<std::string> items;
		for (const CDrawItem* item : imageItems(surface, -1))
		{
			char opacity[16];
			// The shortest form keeps the table readable: 1.0 prints as "1" and a quarter as
			// "0.25".
			std::snprintf(opacity, sizeof opacity, "%g", item->opacity);
			items.push_back(std::to_string(item->imageIndex) + "@" + opacity + ":" + zem_test::text(item->colorName));
			// The image number has to lead to a real image with at least one layer, or the item
			// would draw nothing.
			EXPECT_GT(item->image.layerCount, 0);
		}
		EXPECT_EQ(items, c.items);
	}
}

TEST(CControlSurfaceVisual, AnAnchorBringsItsLineAndItsOwnOutline)
{
	CDrawnSurface drawn("", pointLayer("a", {"0.25,0.5,anchor", "0.5,1.2,point"}));
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open(2.0);
	CControlSurfaceVisual& surface = drawn.surface();
	// The anchor must be current to get an outline, which is image 70 and not the image 20 of
	// ordinary points.
	EXPECT_EQ(zem_test::takeText(surface.getSelection()->setCurrentPoint(CPointRef{0, 0})), "");
	surface.setLayerInactive(0);
	ASSERT_TRUE(surface.prepareDraw());
	// The line first: a fill of a 1-pixel region at the anchor over the view's height.
	const CDrawItem& line = surface.getDrawItem(0);
	ASSERT_EQ(line.kind, CDrawItem::kFill);
	EXPECT_EQ(line.colour, surface.getColorSlots()->getSlotColor(5));
	const CDrawRegion* region = static_cast<const CView&>(surface).getDrawRegion(line.region);
	ASSERT_NE(region, nullptr);
	// The line stays one pixel wide at scale 2, while its height follows the scale: 2 * 101 = 202.
	EXPECT_EQ(region->setRect.width, 1);
	EXPECT_EQ(region->setRect.height, 202);
	EXPECT_EQ(region->setRect.x, static_cast<std::int32_t>(std::lround(surface.getPointViews()[0].x)));
	ASSERT_EQ(imageItems(surface, 70).size(), 1u);
	// The outline keeps its full opacity although the layer is inactive; only the markers fade.
	EXPECT_EQ(imageItems(surface, 70)[0]->opacity, 1.0);
	// Inactive and out of range: an eighth.
	ASSERT_EQ(imageItems(surface, 0).size(), 1u);
	// An inactive layer gives 0.25, and the point at y 1.2 is halved once more for being out of
	// range. The anchor below is in range and stays at 0.25.
	EXPECT_EQ(imageItems(surface, 0)[0]->opacity, 0.125);
	EXPECT_EQ(imageItems(surface, 30)[0]->opacity, 0.25);
}

TEST(CControlSurfaceVisual, ColourisedBandsTakeTheHueOfTheirX)
{
	CDrawnSurface drawn("colorized-bands-enable='true' colorized-bands-color-modifier='/CSPointMod'", zem_test::boundLayerXml("color='1' is-editable='true'"));
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open();
	CControlSurfaceVisual& surface = drawn.surface();
	ASSERT_TRUE(surface.prepareDraw());
	const auto markers = imageItems(surface, 0);
	ASSERT_EQ(markers.size(), 3u);
	// The hue is the point's distance from the view's left edge divided by the view's full width:
	// x 0.1 lies at pixel 20 of 201, about 0.0995.
	const double width = surface.viewArea()->totalRect().width;
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		// A fresh ramp for each point, so the expected colour cannot be left over from the point
		// before.
		CColorRampCache ramp;
		updateColorRamp(ramp, CColor::hueToRgb((surface.getPointViews()[i].windowX - surface.viewArea()->totalRect().x) / width),
			surface.getColorSlots()->getSlotColor(6), true);
		ASSERT_NE(markers[static_cast<std::size_t>(i)]->colour, nullptr);
		EXPECT_EQ(markers[static_cast<std::size_t>(i)]->colour->entry(255), ramp.color.entry(255));
	}
	// Rules out that the bands share one ramp: the first and the last lie at different x and must
	// differ in colour.
	EXPECT_NE(markers[0]->colour->entry(255), markers[2]->colour->entry(255));
}

// The room for 30 sliders: the 31st is refused and the first 30 are kept.
TEST(CControlSurfaceVisual, TheThirtyFirstSliderIsRefused)
{
	for (const int points : {30, 31})
	{
		SCOPED_TRACE(points);
		std::vector<std::string> made;
		// The positions run from 0.02 in steps of 0.03. The 31st lies at 0.92, so it is refused
		// for the number of sliders and not for its range.
		for (int i = 0; i < points; ++i)
			made.push_back(std::to_string(0.02 + i * 0.03) + ",0.5,point");
		// Must be there before the surface, since the first refusal can already be logged while
		// the surface opens.
		zem_test::CLogCapture log;
		CDrawnSurface drawn("is-slider-mode='true'", pointLayer("a", made, "is-vertical='true'"));
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		CControlSurfaceVisual& surface = drawn.surface();
		// Builds the views once more on purpose: a second refusal of the same point must not add a
		// second message.
		ASSERT_EQ(zem_test::takeText(surface.rebuildPointViews()), "");
		// Logged once, with the surface's name.
		int refusals = 0;
		// The message and the surface's path are two lines in a row. Writing the bound as i + 1
		// also keeps the loop from running on an empty log.
		for (std::size_t i = 0; i + 1 < log.lines.size(); ++i)
			refusals += log.lines[i] == "More than 30 sliders." && log.lines[i + 1].find("// main.plot.cs") != std::string::npos;
		EXPECT_EQ(refusals, points == 31 ? 1 : 0) << ::testing::PrintToString(log.lines);
		EXPECT_EQ(surface.getSliderCount(), 30);
		// The refused point only loses its slider. It keeps its point view, so the two counts
		// differ at 31 points.
		EXPECT_EQ(surface.getPointViews().count(), points);
		EXPECT_EQ(surface.getSliderPoint(29).point, 29);
		// Knob margins keep the plot inside the view: image 100 is 10 pixels high.
		EXPECT_EQ(surface.getPlotY(), 5.0);
		ASSERT_TRUE(surface.prepareDraw());
		// Each track: far end, body, near end; then each knob with its shadow.
		EXPECT_EQ(imageItems(surface, 103).size(), 30u);
	}
}

TEST(CControlSurfaceVisual, PictureOfFiveBands)
{
	// Room for both pictures, one above the other: 240 x 120 at scale 1, then 480 x 240 starting
	// at row 120, which ends at row 360.
	CLinearBitmap sheet;
	// A null result means success here.
	ASSERT_EQ(sheet.resize(480, 360, true), nullptr);
	// The smaller picture leaves the right half of the upper part free, so the sheet is filled
	// with opaque black first.
	for (int y = 0; y < sheet.height; ++y)
		pixel::fillRow(sheet.pixelAt(0, y), 0xFF000000u, sheet.width);
	CBandRows rows;
	// Only the first three entries are used, because the count stays at 3. With the two points of
	// the second layer that makes the five views checked below.
	rows.x = {0.15, 0.4, 0.6, 0.4, 0.5};
	rows.y = {0.5, 0.75, 0.3, 0.8, 0.9};
	rows.mode = {0.0, 1.0, 1.0, 1.0, 1.0};
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		// Bands 0 (off), 1 (current), 2 (selected) joined by segments as a stand-in curve; an
		// anchor and a band above the range in a second layer.
		CDrawnSurface drawn("is-draw-segments='true' brush-size-segment='1.5'",
			zem_test::boundLayerXml("color='1' is-editable='true' is-drag-segments='true' is-sorted='true'") +
				pointLayer("b", {"0.85,0.3,anchor", "0.75,1.3,point"}),
			rows);
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open(scale, 240.0, 120.0);
		// The panel's dark grey behind the plot.
		drawn.harness->background = 0xFF22201Cu;
		CControlSurfaceVisual& surface = drawn.surface();
		EXPECT_EQ(zem_test::takeText(surface.getSelection()->setCurrentPoint(CPointRef{0, 1})), "");
		surface.getSelection()->add(CPointRef{0, 2});
		CLinearBitmap window;
		drawn.paint(window);
		ASSERT_EQ(window.width, static_cast<int>(240 * scale));
		sheet.copyRect(window, 0, scale == 1.0 ? 0 : 120, {0, 0, window.width, window.height});
		// Every marker's centre lies on the pixel its position gives, and is painted.
		const double w = surface.getPlotWidth() - 1.0;
		const double h = surface.getPlotHeight();
		const double ox = surface.viewArea()->totalRect().x;
		const double oy = surface.viewArea()->totalRect().y;
		ASSERT_EQ(surface.getPointViews().count(), 5);
		for (const CControlSurfaceStructs::CPointView& view : surface.getPointViews())
		{
			// Layer and point in one number: 11 is point 1 of layer 1.
			SCOPED_TRACE(view.layer * 10 + view.point);
			const auto* p = surface.getPoint(view.ref());
			ASSERT_NE(p, nullptr);
			const double x = ox + surface.normToPosition(0, view.layer, p->x) * w;
			// The anchor ignores its y and sits 15 scaled pixels above the bottom. For other
			// points y is capped at 1, so the band at 1.3 belongs on the top edge.
			const double y = view.isAnchor ? oy + h - 15.0 * scale : oy + (1.0 - std::min(p->y, 1.0)) * h;
			// One pixel of tolerance takes up the rounding to whole window pixels.
			EXPECT_NEAR(view.windowX, x, 1.0);
			EXPECT_NEAR(view.windowY, y, 1.0);
			// Compares with the background colour set above; a marker that was not painted would
			// leave exactly that value.
			EXPECT_NE(zem_test::rgbAt(window, view.windowX, view.windowY), 0x22201Cu);
		}
	}
	// The sheet is written to be looked at. The test checks only that the writing succeeds, not
	// the picture.
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/control-surface.png", sheet));
}


// A frame with nothing changed: no point view is rebuilt and nothing is allocated.
TEST(CControlSurfaceVisual, AnUnchangedFrameRebuildsNothingAndAllocatesNothing)
{
	CBandRows rows;
	rows.count = 5.0;
	CDrawnSurface drawn("colorized-bands-enable='true' colorized-bands-color-modifier='/CSPointMod' is-draw-segments='true'",
		zem_test::boundLayerXml("color='1' is-editable='true' is-drag-segments='true'") + pointLayer("b", {"0.5,0.5,anchor"}), rows);
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open(2.0);
	CControlSurfaceVisual& surface = drawn.surface();
	EXPECT_EQ(zem_test::takeText(surface.getSelection()->setCurrentPoint(CPointRef{0, 1})), "");
	surface.getSelection()->add(CPointRef{0, 3});
	surface.setHoveredPoint(CPointRef{0, 2});
	CLinearBitmap window;
	// The first paints build the point views and let the buffers grow. Counting before they have
	// settled would count that work as well.
	for (int i = 0; i < 3; ++i)
		drawn.paint(window);
	const std::int32_t rebuilt = surface.getPointViewRebuildCount();
	const std::int32_t items = surface.getDrawItemCount();
	// Ensures that the frame holds enough items for the allocation count to mean something.
	ASSERT_GT(items, 8);
	// Without the hook the counts would say nothing, so the test is reported as skipped and not as
	// passed.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	// Counting starts here, so nothing but prepareDraw() should stand inside the loop below.
	zem_test::CAllocationScope scope;
	for (int i = 0; i < 10; ++i)
		ASSERT_TRUE(surface.prepareDraw());
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	EXPECT_EQ(surface.getPointViewRebuildCount(), rebuilt);
	EXPECT_EQ(surface.getDrawItemCount(), items);
}


// What the mouse handling adds: a rubber band (fill, tiled edges, the points in it highlighted),
// the snap marker, the crosshair lines; a simple-xy layer's end points and its horizon line.
TEST(CControlSurfaceVisual, RubberBandSnapMarkerCrosshairAndEndPoints)
{
	const struct
	{
		const char* label;
		const char* attrs;
		bool simpleXY;
		void (*setUp)(CControlSurfaceVisual&);
		// Items in list order: "f" a fill, "p" a polyline, an image as its index and tile flags.
		std::vector<std::string> items;
	} cases[] = {
		{"rubber band over band 1", "", false,
			[](CControlSurfaceVisual& s) {
				// The band reaches 3 pixels to either side of point 1, which is at x 40, so it
				// covers 37 to 43 over the full height. Its neighbours at 20 and 60 stay outside,
				// and one image 10 is expected.
				CControlSurfaceVisual::CDrawInputs& in = s.drawInputs;
				in.isRubberBandActive = true;
				in.rubberX = s.getPointViews()[1].x - 3.0;
				in.rubberY = 0.0;
				in.rubberWidth = 6.0;
				in.rubberHeight = 101.0;
			},
			{"0", "0", "0", "10", "f", "50h", "50h", "60v", "60v"}},
		{"a zoom rubber band highlights nothing", "", false,
			[](CControlSurfaceVisual& s) {
				// This rectangle covers the whole view with all three points, and still no image
				// 10 may appear.
				s.drawInputs.isRubberBandActive = true;
				s.drawInputs.isZoomRubberBand = true;
				s.drawInputs.rubberWidth = 201.0;
				s.drawInputs.rubberHeight = 101.0;
			},
			{"0", "0", "0", "f", "50h", "50h", "60v", "60v"}},
		{"snap marker", "is-snap-add-band='true'", false,
			[](CControlSurfaceVisual& s) {
				// The marker uses image 0 like the points, so it shows up as a fourth "0" at the
				// end of the list.
				setSnap(s, 0.5, 0.25);
			},
			{"0", "0", "0", "0"}},
		{"no snap marker while points are dragged", "is-snap-add-band='true'", false,
			[](CControlSurfaceVisual& s) {
				setSnap(s, 0.5, 0.0);
				// The snap position is set in this case too, so it is the drag alone that
				// suppresses the marker.
				s.drawInputs.isDraggingPoints = true;
			},
			{"0", "0", "0"}},
		{"crosshair", "is-crosshair-shown='true'", false, [](CControlSurfaceVisual&) {}, {"f", "f", "0", "0", "0"}},
		{"crosshair hidden while panning", "is-crosshair-shown='true'", false,
			[](CControlSurfaceVisual& s) { s.setPanning(true); }, {"0", "0", "0"}},
		{"simple-xy end points and horizon", "is-simple-xy-param-mode='true' is-draw-segments='true' brush-size-horizon-segment='1.5'",
			true, [](CControlSurfaceVisual&) {}, {"p", "400", "0", "400"}},
		{"simple-xy during a sweep: nothing", "is-simple-xy-param-mode='true'", true,
			[](CControlSurfaceVisual& s) { s.drawInputs.isSweepHoldingPoints = true; }, {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		CDrawnSurface drawn(c.attrs, c.simpleXY ? zem_test::simpleXYLayerXml() : zem_test::boundLayerXml("color='1' is-editable='true'"));
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		CControlSurfaceVisual& surface = drawn.surface();
		ASSERT_EQ(surface.getPointViews().count(), 3);
		c.setUp(surface);
		// An empty expectation also means that prepareDraw() must return false.
		EXPECT_EQ(surface.prepareDraw(), !c.items.empty());
		std::vector<std::string> items;
		// For an empty expectation the list is not read at all; the false result above is then the
		// whole check.
		for (std::int32_t i = 0; c.items.size() > 0 && i < surface.getDrawItemCount(); ++i)
		{
			const CDrawItem& item = surface.getDrawItem(i);
			if (item.kind == CDrawItem::kFill)
				items.push_back("f");
			else if (item.kind == CDrawItem::kPolyline)
				items.push_back("p");
			else
				items.push_back(std::to_string(item.imageIndex) + (item.tileH ? "h" : "") + (item.tileV ? "v" : ""));
		}
		EXPECT_EQ(items, c.items);
	}
}

TEST(CControlSurfaceVisual, TheSnapMarkerSitsOnItsPosition)
{
	CDrawnSurface drawn("is-snap-add-band='true'", zem_test::boundLayerXml("color='1' is-editable='true'"));
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open(2.0);
	CControlSurfaceVisual& surface = drawn.surface();
	setSnap(surface, 0.5, 0.25);
	ASSERT_TRUE(surface.prepareDraw());
	// The marker is added after the points, so it is the last item of the list.
	const CDrawItem& snap = surface.getDrawItem(surface.getDrawItemCount() - 1);
	// The span is the scaled width less one, 2 * 201 - 1 = 401, as for the points. Half of it is
	// 200.5, which lround() takes up to 201.
	EXPECT_EQ(snap.x, static_cast<std::int32_t>(std::lround(0.5 * 401.0)));
	EXPECT_EQ(snap.y, static_cast<std::int32_t>(std::lround(surface.viewArea()->totalRect().y + 0.75 * 202.0)));
	EXPECT_EQ(snap.opacity, 0.5);
	EXPECT_EQ(zem_test::text(snap.colorName), "CSPoint");
}

// Slider mode: a track per editable point (far end, body clipped to its region, near end), the
// knob with its shadow or its selected image, and "slider-count-changed" only on a change.
TEST(CControlSurfaceVisual, SlidersDrawTheirTracksAndTellWhenTheirCountChanges)
{
	CBandRows rows;
	rows.count = 3.0;
	CDrawnSurface drawn("is-slider-mode='true'",
		zem_test::boundLayerXml("color='1' is-editable='true' is-vertical='true'"), rows);
	ASSERT_EQ(drawn.tree.error(), "");
	CControlSurfaceVisual& surface = drawn.surface();
	int changes = 0;
	// Has to be registered before open(), or the first change would go unheard. The listener
	// records the event as "control-surface-ready".
	drawn.tree.events()->listenObject(surface.getFullName(), CString("slider-count-changed"), CString("ready"));
	// Counts over the whole record from the start each time, so the results are totals and have to
	// be compared with afterOpen.
	const auto countChanges = [&] {
		changes = 0;
		for (const std::string& event : drawn.tree.events()->events)
			changes += event == "control-surface-ready";
	};
	drawn.open();
	countChanges();
	const int afterOpen = changes;
	// Opening may raise the event more than once, so only a lower bound is checked and later
	// totals are measured from this one.
	EXPECT_GE(afterOpen, 1);
	ASSERT_EQ(surface.getSliderCount(), 3);
	ASSERT_EQ(zem_test::takeText(surface.rebuildPointViews()), "");
	countChanges();
	EXPECT_EQ(changes, afterOpen) << "the same count raises nothing";
	// The knob image 100 is 10 pixels high: the plot keeps 5 pixels at either end.
	EXPECT_EQ(surface.getPlotY(), 5.0);
	// The view is 101 pixels high, less 5 at either end.
	EXPECT_EQ(surface.getPlotHeight(), 91.0);
	const CSliderTrack& track = surface.getSliderTrack(1);
	EXPECT_EQ(track.image, 100);
	EXPECT_EQ(track.nearX, surface.getPointViews()[1].windowX);
	const double oy = surface.viewArea()->totalRect().y;
	// The near end is at the bottom of the plot, 5 + 91 = 96 below the view's top, and the far end
	// at its top, 5.
	EXPECT_EQ(track.nearY, oy + 96);
	EXPECT_EQ(track.farY, oy + 5);
	surface.getSelection()->add(CPointRef{0, 2});
	// The shadow images, 105, are only in the list while the style does not hide them.
	ASSERT_EQ(zem_test::takeText(surface.setAttr(CString("ui-style-shadow-hidden"), CString("false"), true)), "");
	ASSERT_FALSE(surface.isStyleShadowHidden());
	ASSERT_TRUE(surface.prepareDraw());
	std::vector<std::string> items;
	for (const CDrawItem* item : imageItems(surface, -1))
		items.push_back(std::to_string(item->imageIndex) + (item->region == 1 ? "" : "r") + ":" + zem_test::text(item->colorName));
	const std::vector<std::string> expected = {"102:CSSliderBarPit", "103r:CSSliderBarPit", "104:CSSliderBarPit", "102:CSSliderBarPit",
		"103r:CSSliderBarPit", "104:CSSliderBarPit", "102:CSSliderBarPit", "103r:CSSliderBarPit", "104:CSSliderBarPit",
		"105:Shadow", "100:CSPoint", "105:Shadow", "100:CSPoint", "101:CSPoint"};
	// The tracks of all sliders come before the first knob, so no track can cover a neighbour's
	// knob. The selected point 2 adds image 101 after its knob.
	EXPECT_EQ(items, expected);
	// Two bands: the count changed once more.
	ASSERT_EQ(drawn.tree.tree->connector->sendValues("count", 0, 0, {2.0}), "");
	// The new count takes effect only as the tree settles; before that the surface still has three
	// sliders.
	drawn.settle();
	EXPECT_EQ(surface.getSliderCount(), 2);
	countChanges();
	EXPECT_EQ(changes, afterOpen + 1);
}


// A moved slider point marks the point views for the next frame and repaints only its track; one
// hairline view per slider, with its two ruler targets, follows the slider count.
TEST(CControlSurfaceVisual, SliderChangesRebuildAtTheNextFrameAndHairlinesFollowTheCount)
{
	CBandRows rows;
	rows.count = 3.0;
	const std::string hairline = "<template name='test:hairlines'><ui:view placement='overlay' width='4' height='100%'/></template>";
	// The hairline views take their range and stepping from these attributes of the surface, as
	// the check on the first view shows.
	CDrawnSurface drawn("is-slider-mode='true' hairlines-tag='test:hairlines' min-max='ui.ys' ruler-stepping='1 2 4'",
		hairline + zem_test::boundLayerXml("color='1' is-editable='true' is-vertical='true'"), rows);
	ASSERT_EQ(drawn.tree.error(), "");
	drawn.open();
	CControlSurfaceVisual& surface = drawn.surface();
	ASSERT_EQ(surface.getSliderCount(), 3);
	ASSERT_EQ(surface.getHairlineViewCount(), 3);
	// Two ruler targets for each hairline view: six for three sliders, four once there are two.
	EXPECT_EQ(surface.getRulerCount(), 6);
	CView* first = surface.getHairlineView(0);
	ASSERT_NE(first, nullptr);
	// Placed at its knob, half the track (image 102: 10 pixels) to the left.
	EXPECT_NEAR(first->viewArea()->totalRect().x, surface.getPointViews()[0].windowX - 5, 1e-9);
	EXPECT_EQ(zem_test::text(first->getAttrString("ruler-stepping")), "1 2 4");

	// The cache is made by the first call, then a moved point is noticed.
	surface.invalidateChangedPoints();
	EXPECT_FALSE(surface.isPointViewRebuildPending());
	const std::int32_t rebuilt = surface.getPointViewRebuildCount();
	// Writes the point behind the parameters' back, so nothing announces the change and
	// invalidateChangedPoints() has to find it by comparing with its cache.
	const_cast<CControlSurfaceStructs::CPointData*>(drawn.tree.point(1))->y = 0.9;
	surface.invalidateChangedPoints();
	// The views are only marked here. The rebuild waits for prepareDraw(), so several moves
	// between two frames cost one rebuild.
	EXPECT_TRUE(surface.isPointViewRebuildPending());
	ASSERT_TRUE(surface.prepareDraw());
	EXPECT_EQ(surface.getPointViewRebuildCount(), rebuilt + 1);
	EXPECT_FALSE(surface.isPointViewRebuildPending());
	// A y of 0.9 lies a tenth of the height below the plot's top: 5 + 0.1 * 91 = 14.1.
	EXPECT_NEAR(surface.getPointViews()[1].y, surface.getPlotY() + 0.1 * surface.getPlotHeight(), 1e-9);

	ASSERT_EQ(drawn.tree.tree->connector->sendValues("count", 0, 0, {2.0}), "");
	drawn.settle();
	EXPECT_EQ(surface.getSliderCount(), 2);
	EXPECT_EQ(surface.getHairlineViewCount(), 2);
	EXPECT_EQ(surface.getRulerCount(), 4);
}


// The rulers follow the plot: the whole view outside slider mode, inside the knobs' margins in it.
TEST(CControlSurfaceVisual, RulersTakeTheirRangeFromThePlot)
{
	// Both rulers share everything but their side. A vertical one has a fixed width and the view's
	// full height, a horizontal one the reverse.
	const auto ruler = [](const char* name, bool vertical) {
		return std::string("<ui:ruler name='") + name + "' placement='" + (vertical ? "right' width='24' height='100%'" : "bottom' width='100%' height='24'") +
			" ruled-view='^' min-max='ui.ys' label-area-path='.label-area' ruler-size='24' label-size='13' hairline-lengths='4 5 6 8'"
			" ruler-stepping='0.5/1/3'><ui:ruler-area name='label-area' placement='window-overlay' width='compact' height='compact'"
			" is-decorative='true' is-click-through='true'/></ui:ruler>";
	};
	for (const bool slider : {false, true})
	{
		SCOPED_TRACE(slider);
		// The order of the names in this attribute gives the indices below: .rv is ruler 0 and .rh
		// is ruler 1.
		CDrawnSurface drawn(std::string("ruler='.rv .rh' is-slider-mode='") + (slider ? "true" : "false") + "'",
			ruler("rv", true) + ruler("rh", false) + zem_test::boundLayerXml("color='1' is-editable='true' is-vertical='true'"));
		ASSERT_EQ(drawn.tree.error(), "");
		drawn.open();
		CControlSurfaceVisual& surface = drawn.surface();
		ASSERT_EQ(surface.getRulerCount(), 2);
		CRuler* vertical = surface.getRuler(0);
		CRuler* horizontal = surface.getRuler(1);
		ASSERT_NE(vertical, nullptr);
		ASSERT_NE(horizontal, nullptr);
		const double margin = slider ? 5.0 : 0.0;
		EXPECT_EQ(surface.getPlotY(), margin);
		EXPECT_EQ(vertical->scale.maxPos, margin);
		// The last pixel is one less than the size: 101 - 0 - 1 = 100 outside slider mode and 101
		// - 5 - 1 = 95 in it. The maximum is at the top and the far end at the bottom.
		EXPECT_EQ(vertical->scale.farPos, 101.0 - margin - 1.0);
		// Three sliders of a vertical layer stand side by side: they take room in x as well.
		EXPECT_EQ(horizontal->scale.farPos, margin);
		// Here the maximum is on the right, at 200 outside slider mode and at 195 in it.
		EXPECT_EQ(horizontal->scale.maxPos, 201.0 - margin - 1.0);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
