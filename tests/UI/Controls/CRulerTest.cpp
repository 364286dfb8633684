// The ruler on a small headless tree: a ruled view, a min/max range, the ruler with its label
// area and the plug-in's micro font; parsing, layout, captions and hairlines.
#include "UI/Controls/CRuler.h"

#include "Core/CErrorChain.h"
#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Other/CLinearBitmap.h"
#include "UI/CCaptionText.h"
#include "UI/CHIDInfo.h"
#include "UI/CMinMax.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CReadOut.h"
#include "UI/CWindowRenderer.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/SharedDataScope.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"
#include "support/WindowlessRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A ruler's attributes as the editor gives them, with the ruled view and range named; "extra"
// (blank-separated name='value' pairs) adds to them or replaces them.
std::string rulerXml(const std::string& placement, const std::string& extra, const std::string& size,
	const char* labelSize, const std::string& children = "")
{
	// The values carry their single quotes with them, so they can be joined into the XML as they
	// are and a replacement has the same form.
	std::vector<std::pair<std::string, std::string>> attrs = {{"name", "'ruler'"}, {"placement", "'" + placement + "'"},
		{"ruled-view", "'^view'"}, {"min-max", "'^^^ruler-range'"}, {"label-area-path", "'.label-area'"},
		{"ruler-size", "'24'"}, {"label-size", std::string("'") + labelSize + "'"}, {"label-format", "'%.0f'"},
		{"hairline-lengths", "'4 5 6 8'"}, {"is-show-hairlines", "'true'"}, {"is-show-labels", "'true'"},
		{"is-hide-overlapping-labels", "'true'"}, {"font-name", "'shared::font.micro-sm'"}, {"color", "'RulerLabel'"},
		{"label-shift", "'4'"}, {"ruler-stepping", "'0.5/1/3 1/3/6 3/6/12 6/12/24'"}};
	// The size comes before "extra", so an attribute named in both takes the value from "extra".
	// The scan needs single quotes right after each "=" and no blanks around it.
	std::string rest = size + " " + extra;
	for (std::size_t at = rest.find('='); at != std::string::npos; at = rest.find('=', at + 1))
	{
		const std::size_t nameStart = rest.find_last_of(' ', at) == std::string::npos ? 0 : rest.find_last_of(' ', at) + 1;
		// at + 1 is the opening quote, so the search for the closing one starts behind it. For
		// width='24' the "=" is at 5 and the closing quote at 9, and the 4 characters from 6 on
		// are '24' with both quotes.
		const std::size_t valueEnd = rest.find('\'', at + 2);
		const std::string name = rest.substr(nameStart, at - nameStart);
		const std::string value = rest.substr(at + 1, valueEnd - at);
		bool replaced = false;
		for (auto& attr : attrs)
			if (attr.first == name)
			{
				attr.second = value;
				replaced = true;
			}
		if (!replaced)
			attrs.emplace_back(name, value);
		// Going on from the closing quote keeps an "=" inside a value from being read as another
		// attribute.
		at = valueEnd;
	}
	std::string xml = "<ui:ruler";
	for (const auto& attr : attrs)
		xml += " " + attr.first + "=" + attr.second;
	// The label area is written in here with the name that "label-area-path" points to, so a
	// caller's "children" add to it and never replace it.
	return xml + "><ui:ruler-area name='label-area' placement='window-overlay' width='compact' height='compact'"
				 " color='RulerLabel' text-color='Text' unclip-level='-1' is-decorative='true' is-click-through='true'/>" +
		children + "</ui:ruler>";
}

// The gain ruler: a 201-px ruled view with the ruler on its right, -15..15.
std::string gainColumn(const std::string& name, const std::string& rulerExtra = "", const std::string& height = "201",
	const std::string& children = "", const std::string& viewName = "view")
{
	// The ruler finds the ruled view as its sibling through "^view". Passing another viewName
	// leaves that path without a target. A height of 201 gives the positions 0..200, which keeps
	// the middle on a whole pixel.
	return "<ui:view name='" + name + "' placement='left' width='64' height='" + height + "' outer-border='L10 T10'>"
		"<ui:view name='" + viewName + "' placement='left' width='40' height='100%'/>" +
		rulerXml("right", rulerExtra, "width='24' height='100%'", "13", children) + "</ui:view>";
}

// The frequency ruler: a 600-px ruled view with the ruler below it, 20..16000, logarithmic.
std::string freqRow(const std::string& name)
{
	// 600 pixels of width give the positions 0..599. The ruler has the same name "ruler" as in a
	// gain column, so CRulerWindow::ruler finds both kinds.
	return "<ui:view name='" + name + "' placement='top' width='600' height='64' outer-border='L10 T10'>"
		"<ui:view name='view' placement='top' width='100%' height='40'/>" +
		rulerXml("bottom", "", "width='100%' height='24'", "20") +
		"</ui:view>";
}

// Each "^" of "^^^ruler-range" goes up one level: from the ruler to its column, to "main", to the
// root. The range must therefore be a child of the root.
const std::string kRanges = "<ui:min-max name='ruler-range' min='-15' max='15' scale-power='1'/>";

// A window holding the body; each column's ruler takes its range from "<column>.ruler-range"'s
// level: the ranges sit beside "main".
class CRulerWindow
{
public:
	CRulerWindow(const std::string& body, const std::string& ranges, double scale = 1.0, double width = 700,
		double height = 320, const std::string& mainAttrs = "")
	{
		// The running number gives every tree a file name of its own within the test program.
		root = zem_test::loadViewTree("test/ruler/tree" + std::to_string(++made) + ".xml",
			"<ui:view name='main'" + mainAttrs + ">" + body + "</ui:view>" + ranges, error);
		// On a load error the harness stays null, so a test must check "error" before it settles,
		// paints or looks for views.
		if (root == nullptr || !error.empty())
			return;
		CDynamicPalette& palette = *zem_test::paletteOf(root);
		zem_test::setLinearPaletteColor(palette, "RulerLabel", 255, 255, 255);
		zem_test::setLinearPaletteColor(palette, "Text", 255, 255, 0);
		CView* main = zem_test::findIn(root, "main");
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		// The scale goes to the view as well as to the window, before the first layout, so that
		// layout already works in scaled pixels.
		main->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(width, height, scale);
		settle();
	}
	~CRulerWindow()
	{
		// The harness was built on the view "main" of this tree, so it has to go before the root
		// is released. The shared scopes are members and end after this body, when the tree is
		// gone.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	// A copy would release the same root a second time.
	CRulerWindow(const CRulerWindow&) = delete;
	CRulerWindow& operator=(const CRulerWindow&) = delete;

	// Gives null when the column has no ruler or the object is of another type, so tests assert on
	// it before use.
	CRuler* ruler(const std::string& column) const
	{
		return zem_test::findIn<CRuler>(root, ("main." + column + ".ruler").c_str());
	}
	// Four passes leave room for layout requests that a pass itself raises. Each pass must end
	// without an error; a test that expects one calls settleWithErrors instead.
	void settle()
	{
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(harness->layout(), "");
	}
	// The layout passes' errors, one line each.
	std::string settleWithErrors()
	{
		std::string errors;
		for (int i = 0; i < 4; ++i)
			errors += harness->layout();
		return errors;
	}
	void paint(CLinearBitmap& window)
	{
		// Layout has to be settled before painting, or the hairlines would be drawn from old
		// points. Invalidating everything makes the picture complete and not just the changed
		// areas.
		settle();
		harness->invalidateAll();
		harness->paint();
		harness->compose(window);
	}

	static inline int made = 0;
	// The two scopes are declared before the root and the harness. Members are built in this order
	// and destroyed in reverse, so shared data outlives whatever uses it.
	zem_test::CSharedDataScope sharedData;
	zem_test::CSharedObjectScope shared;
	CObject* root = nullptr;
	std::string error;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

// A hidden label shows up as an empty string and keeps its index, so texts[0] stays the maximum.
// Without a label area the result is empty. The const_cast is there because labelArea is read
// through a non-const ruler.
std::vector<std::string> captionTexts(const CRuler& ruler)
{
	std::vector<std::string> texts;
	CRulerArea* area = const_cast<CRuler&>(ruler).labelArea.get();
	if (area != nullptr)
		for (const CCaptionText* caption : area->captions)
			texts.push_back(caption->text.toNarrow().c_str());
	return texts;
}

TEST(CRuler, ParsesSteppingTables)
{
	struct Case
	{
		const char* text;
		bool ok;
		std::vector<std::vector<double>> steps;
	};
	// A missing middle step takes the first one, so "1/3" and "1//3" both give 1, 1, 3. A part
	// that is no number reads as 0. One row with a wrong number of parts rejects the whole text,
	// even after a good row.
	const Case cases[] = {
		{"", true, {}},
		{"0.5/1/3 1/3/6", true, {{0.5, 1, 3}, {1, 3, 6}}},
		{"1/3", true, {{1, 1, 3}}},
		{"1//3", true, {{1, 1, 3}}},
		{"  1/2/3   4/5/6 ", true, {{1, 2, 3}, {4, 5, 6}}},
		{"x/2/3", true, {{0, 2, 3}}},
		{"1", false, {}},
		{"1/2/3/4", false, {}},
		{"1/2/3 5", false, {}},
	};
	for (const Case& c : cases)
	{
		CArray<CRulerSteppingRow> rows;
		// A row is already present before the call, so the count also proves that parsing clears
		// old rows, on failure too.
		rows.add(CRulerSteppingRow());
		EXPECT_EQ(CRuler::parseRulerStepping(CString(c.text), rows), c.ok) << c.text;
		ASSERT_EQ(rows.count(), static_cast<int>(c.steps.size())) << c.text;
		for (int i = 0; i < rows.count(); ++i)
			for (int k = 0; k < 3; ++k)
			{
				EXPECT_EQ(rows[i].step[k], c.steps[i][k]) << c.text;
				EXPECT_FALSE(rows[i].isRelative[k]) << c.text;
			}
	}
	CArray<CRulerSteppingRow> rows;
	ASSERT_TRUE(CRuler::parseRulerStepping(CString("10%/25%/50%"), rows));
	ASSERT_EQ(rows.count(), 1);
	// A percent sign turns a step into a share of the range: 10% is stored as the fraction 0.1,
	// and the step itself is worked out later from the range.
	EXPECT_TRUE(rows[0].isRelative[0] && rows[0].isRelative[1] && rows[0].isRelative[2]);
	EXPECT_DOUBLE_EQ(rows[0].fraction[0], 0.1);
	EXPECT_DOUBLE_EQ(rows[0].fraction[2], 0.5);
}

TEST(CRuler, RejectsBadSettings)
{
	struct Case
	{
		const char* what;
		std::string extra;
		const char* error;
	};
	// Each extra replaces a good default of rulerXml, so the bad attribute is the one thing wrong
	// with the tree and its message must be among the load errors.
	const Case cases[] = {
		{"three lengths", "hairline-lengths='4 5 6'", "Invalid 'hairline-lengths' value."},
		{"five lengths", "hairline-lengths='4 5 6 8 9'", "Invalid 'hairline-lengths' value."},
		{"four-number row", "ruler-stepping='1/2/3/4'", "Invalid ruler-stepping format."},
		{"two conversions", "label-format='%f %f'", "Invalid label-format '%f %f'."},
		{"a string conversion", "label-format='%s'", "Invalid label-format '%s'."},
	};
	for (const Case& c : cases)
	{
		zem_test::CLogCapture log;
		CRulerWindow window(gainColumn("g", c.extra), kRanges);
		EXPECT_NE(window.error.find(c.error), std::string::npos) << c.what << ": " << window.error;
	}
}

TEST(CRuler, ReadsHairlineLengthsAndRejectsAFormatLater)
{
	CRulerWindow window(gainColumn("g", "hairline-lengths='4  x  6   8'"), kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	// A run of blanks counts as one separator, and "x" reads as 0 but still takes its place. The
	// text thus has exactly four lengths and is accepted.
	ASSERT_EQ(ruler->hairlineLengths.count(), 4);
	EXPECT_EQ(ruler->hairlineLengths[0], 4);
	EXPECT_EQ(ruler->hairlineLengths[1], 0);
	EXPECT_EQ(ruler->hairlineLengths[2], 6);
	EXPECT_EQ(ruler->hairlineLengths[3], 8);
	// A bad format from a command keeps the previous one.
	const std::string error = zem_test::takeFirstLine(ruler->setAttr(CString("label-format"), CString("%n"), true));
	EXPECT_NE(error.find("Invalid label-format '%n'."), std::string::npos) << error;
	EXPECT_EQ(std::string(ruler->scale.labelFormat.toNarrow().c_str()), "%.0f");
}

TEST(CRuler, LaysOutTheGainRuler)
{
	for (double scale : {1.0, 2.0})
	{
		CRulerWindow window(gainColumn("g"), kRanges, scale);
		ASSERT_EQ(window.error, "");
		CRuler* ruler = window.ruler("g");
		ASSERT_NE(ruler, nullptr);
		const double s = scale;
		EXPECT_EQ(ruler->scale.maxPos, 0.0);
		// The far end is the last pixel, not the edge behind it: 201 - 1 = 200 at scale 1 and 402
		// - 1 = 401 at scale 2.
		EXPECT_EQ(ruler->scale.farPos, 201 * s - 1);
		EXPECT_TRUE(ruler->isVertical);
		// Window coordinates of the ruled view's edges.
		const CAreaRect viewRect = zem_test::findIn(window.root, "main.g.view")->viewArea()->totalRect();
		// Scale positions count from the ruled view's top, while grid lines, hairlines and
		// captions are in window pixels. The tests add this offset to get from one to the other.
		const double top0 = viewRect.y;
		const double right0 = viewRect.x + viewRect.width;
		if (scale == 1.0)
		{
			EXPECT_EQ(captionTexts(*ruler), (std::vector<std::string>{"15", "-15", "0", "12", "-12", "6", "-6"}));
			CArray<double> grid;
			ASSERT_EQ(ruler->getGridPositions(grid), 7);
			// The lines come level by level from 1 up to 3, in the order of the marks within each.
			// The six fine marks of level 0 are left out, so 13 marks give 7 lines.
			const std::vector<double> expected = {60, 140, 20, 180, 0, 200, 100};
			for (int i = 0; i < 7; ++i)
				EXPECT_NEAR(grid[i], expected[i] + top0, 1e-9) << i;
		}
		// Hairline points: each level's marks at the ruled view's right edge.
		const auto* level3 = ruler->hairlinePoints.find(3);
		ASSERT_NE(level3, nullptr);
		ASSERT_EQ(level3->value.count(), 3);
		// The points lie on the edge of the ruled view itself; the gap before a hairline is added
		// when drawing.
		EXPECT_EQ(level3->value[0].x, static_cast<int>(right0));
		EXPECT_EQ(level3->value[0].y, static_cast<int>(top0));
		// Captions sit beside the ruled view, centred on their marks.
		CRulerArea* area = ruler->labelArea.get();
		ASSERT_NE(area, nullptr);
		ASSERT_EQ(area->captions.count(), 7);
		const CCaptionText& top = *area->captions[0];
		EXPECT_EQ(top.boxX, right0 + 4 * s);
		// Half of the 13-pixel label is rounded down after scaling: 6 at scale 1 and 13 at scale
		// 2. Rounding before scaling would give 12.
		EXPECT_EQ(top.boxY, top0 - std::floor(6.5 * s));
		EXPECT_EQ(top.boxWidth, 24 * s);
		EXPECT_EQ(top.boxHeight, 13 * s);
		EXPECT_EQ(top.alignV, 0);
	}
}

TEST(CRuler, DrawsHairlinesOfFourLengths)
{
	for (double scale : {1.0, 2.0})
	{
		// The four values of "hairline-lengths" belong to levels 0 to 3, so a fine mark is 4
		// pixels long and an end mark 8, each times the scale.
		CRulerWindow window(gainColumn("g"), kRanges, scale);
		ASSERT_EQ(window.error, "");
		CLinearBitmap picture;
		window.paint(picture);
		const int s = static_cast<int>(scale);
		CRuler* ruler = window.ruler("g");
		ASSERT_NE(ruler, nullptr);
		// Level 3 at the maximum over 8 px after a gap of 3 (6 px and 16 px at scale 2).
		const auto* level3 = ruler->hairlinePoints.find(3);
		const auto* level0 = ruler->hairlinePoints.find(0);
		ASSERT_TRUE(level3 != nullptr && level0 != nullptr && level0->value.count() > 0);
		const int x0 = level3->value[0].x + 3 * s;
		// The rulers are drawn in white on a dark ground, so the first channel is enough. The
		// threshold of 16 keeps faint values from counting as a line.
		auto lit = [&](int x, int y) { return picture.pixelAt(x, y)[0] > 16; };
		const int y3 = level3->value[0].y;
		EXPECT_FALSE(lit(x0 - 1, y3)) << scale;
		EXPECT_TRUE(lit(x0, y3)) << scale;
		EXPECT_TRUE(lit(x0 + 8 * s - 1, y3)) << scale;
		EXPECT_FALSE(lit(x0 + 8 * s, y3)) << scale;
		// Not inward: the 4-px fine hairline ends where the longest one ends.
		const int y0 = level0->value[0].y;
		// The short line takes the outer part of the span: at scale 1 the longest covers x0..x0 +
		// 7 and the fine one x0 + 4..x0 + 7, which leaves 4 dark pixels after the gap.
		EXPECT_FALSE(lit(x0 + 4 * s - 1, y0)) << scale;
		EXPECT_TRUE(lit(x0 + 4 * s, y0)) << scale;
		EXPECT_TRUE(lit(x0 + 8 * s - 1, y0)) << scale;
		EXPECT_FALSE(lit(x0 + 8 * s, y0)) << scale;
	}
}

TEST(CRuler, LaysOutTheFrequencyRulerAndWritesThePicture)
{
	const std::string ranges = "<ui:min-max name='ruler-range' min='20' max='16000' is-log='true' scale-power='1'/>";
	CRulerWindow window(freqRow("f"), ranges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("f");
	ASSERT_NE(ruler, nullptr);
	EXPECT_FALSE(ruler->isVertical);
	// On a horizontal ruler the maximum lies at the right, so maxPos is the larger end here, the
	// reverse of the vertical ruler.
	EXPECT_EQ(ruler->scale.maxPos, 599.0);
	EXPECT_EQ(ruler->scale.farPos, 0.0);
	EXPECT_EQ(captionTexts(*ruler).size(), 16u);
	EXPECT_EQ(ruler->scale.markCount(), 80);

	// The picture: the gain and frequency rulers at scales 1 and 2, for a person to look at.
	CLinearBitmap pictures[2];
	for (int i = 0; i < 2; ++i)
	{
		const double scale = i + 1.0;
		const std::string both = "<ui:min-max name='ruler-range' min='-15' max='15' scale-power='1'/>"
								 "<ui:min-max name='f-range' min='20' max='16000' is-log='true' scale-power='1'/>";
		std::string row = freqRow("f");
		// The row moves 40 pixels to the right of the gain column, which leaves room for that
		// column's labels beside its ruler.
		row.replace(row.find("L10 T10"), 7, "L40 T10");
		// Both rulers look for their range at the root, so the frequency ruler needs a path of its
		// own. The 14 is the length of the replaced text and must change with it.
		row.replace(row.find("^^^ruler-range"), 14, "^^^f-range");
		CRulerWindow both2(gainColumn("g") + row, both, scale, 640, 300);
		ASSERT_EQ(both2.error, "");
		both2.paint(pictures[i]);
	}
	CLinearBitmap picture;
	// The pictures are stacked. The second one, at scale 2, is the wider and sets the width.
	ASSERT_EQ(zem_test::takeText(picture.resize(pictures[1].width, pictures[0].height + pictures[1].height, true)), "");
	// The first picture does not reach the right side of the combined one, so the pixels are
	// cleared before copying. The cast makes the byte count a wide multiplication.
	std::fill(picture.pixels, picture.pixels + static_cast<std::ptrdiff_t>(picture.stride) * picture.height, std::uint8_t{0});
	picture.copyRect(pictures[0], 0, 0, {0, 0, pictures[0].width, pictures[0].height});
	picture.copyRect(pictures[1], 0, pictures[0].height, {0, 0, pictures[1].width, pictures[1].height});
	EXPECT_TRUE(zem_test::writePngRgba(ZEM_TEST_OUTPUT_DIR "/rulers.png", picture));
}

TEST(CRuler, HidesLabelsOutsideTheClipAndShowsNoneWhenAsked)
{
	CRulerWindow window(gainColumn("g", "is-show-labels='false'"), kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	EXPECT_TRUE(captionTexts(*ruler).empty());
	CRulerArea* area = ruler->labelArea.get();
	ASSERT_NE(area, nullptr);
	// Without labels the area's clip has no width, while the hairline points below are still
	// worked out.
	EXPECT_EQ(area->viewArea()->clipRect().width, 0.0);
	const auto* level3 = ruler->hairlinePoints.find(3);
	ASSERT_NE(level3, nullptr);
	EXPECT_EQ(level3->value.count(), 3);
}

TEST(CRuler, KeepsTheEndsItsOwnerSets)
{
	CRulerWindow window(gainColumn("g"), kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	ruler->scale.maxPos = 20;
	ruler->scale.farPos = 120;
	// Without this flag the next layout would write 0 and 200 back over the two ends set above.
	ruler->isPositionedByOwner = true;
	ruler->requestLayout();
	window.settle();
	EXPECT_EQ(ruler->scale.maxPos, 20.0);
	EXPECT_EQ(ruler->scale.farPos, 120.0);
	// A label that would lie outside the clip is emptied: the range now maps -15 to 120, and a
	// mark at 0.5 px past the clip's end hides its label.
	ruler->scale.maxPos = -0.5;
	ruler->scale.farPos = 199.5;
	ruler->requestLayout();
	window.settle();
	const std::vector<std::string> texts = captionTexts(*ruler);
	ASSERT_FALSE(texts.empty());
	// The maximum now lies at -0.5, before the clip's start at 0. Its caption stays in the list
	// with an empty text, so the captions after it keep their index.
	EXPECT_EQ(texts[0], "");
	// A mark exactly on the clip's end shows: the minimum at 201 of a 201-px view.
	ruler->scale.maxPos = 0;
	ruler->scale.farPos = 201;
	ruler->requestLayout();
	window.settle();
	const auto* level3 = ruler->hairlinePoints.find(3);
	ASSERT_NE(level3, nullptr);
	EXPECT_EQ(level3->value.count(), 3);
	EXPECT_EQ(captionTexts(*ruler)[1], "-15");
}

TEST(CRuler, FollowsItsRangeAndAPassWithSameLabelsMakesNoCaption)
{
	CRulerWindow window(gainColumn("g"), kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	// Counts the captions made so far. An unchanged count after another pass shows that the
	// existing ones were reused.
	const std::int32_t made = ruler->captionsCreated;
	ruler->requestLayout();
	window.settle();
	EXPECT_EQ(ruler->captionsCreated, made);
	auto* range = zem_test::findIn<CMinMax>(window.root, "ruler-range");
	ASSERT_NE(range, nullptr);
	ASSERT_EQ(zem_test::takeFirstLine(range->setAttr(CString("max"), CString("6"), true)), "");
	ASSERT_EQ(zem_test::takeFirstLine(range->setAttr(CString("min"), CString("-54"), true)), "");
	// No layout is requested here: the change of the range alone has to bring the ruler to lay
	// itself out.
	window.settle();
	EXPECT_EQ(ruler->scale.maxValue, 6.0);
	EXPECT_EQ(ruler->scale.minValue, -54.0);
	const std::vector<std::string> texts = captionTexts(*ruler);
	ASSERT_GE(texts.size(), 2u);
	EXPECT_EQ(texts[0], "6");
	EXPECT_EQ(texts[1], "-54");
}

TEST(CRuler, SpreadsTitlesEvenly)
{
	const std::string titles = "<ui:value-list-manual name='titles'><ui:textview-p>A</ui:textview-p>"
							   "<ui:textview-p>B</ui:textview-p><ui:textview-p>C</ui:textview-p>"
							   "<ui:textview-p>D</ui:textview-p></ui:value-list-manual>";
	// The 301 pixels of height give the positions 0..300. Four titles leave three gaps of 100
	// pixels, with the first title at the maximum's end.
	CRulerWindow window(gainColumn("g", "is-labels-linear='true' titles='.titles' is-hide-overlapping-labels='false'", "301", titles),
		kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	ASSERT_EQ(ruler->scale.labels.count(), 4);
	const double positions[] = {0, 100, 200, 300};
	const char* texts[] = {"A", "B", "C", "D"};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_NEAR(ruler->scale.labels[i]->position, positions[i], 1e-9) << i;
		EXPECT_EQ(std::string(ruler->scale.labels[i]->text.toNarrow().c_str()), texts[i]) << i;
	}
	// Titles make no marks.
	EXPECT_EQ(ruler->scale.markCount(), 0);
}

TEST(CRuler, ARuledViewMadeLaterLaysTheRulerOut)
{
	// The extra points the ruler at "^later", a name that nothing has yet, and the column's own
	// view is called "other", so the ruler starts without anything to rule.
	CRulerWindow window(gainColumn("g", "ruled-view='^later'", "201", "", "other"), kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	// Nothing to rule yet: no marks, no captions.
	EXPECT_EQ(ruler->scale.markCount(), 0);
	EXPECT_TRUE(captionTexts(*ruler).empty());
	CObject* column = window.root->findObject(CString("main.g"));
	ASSERT_NE(column, nullptr);
	CAttrMap attrs;
	attrs.findOrInsertCStr("placement")->value.setFromString(CString("left"));
	attrs.findOrInsertCStr("width")->value.setFromString(CString("40"));
	attrs.findOrInsertCStr("height")->value.setFromString(CString("100%"));
	CObject* later = nullptr;
	// Making the child is the only trigger. No layout is requested by hand, so the ruler must
	// notice by itself that its path now leads to a view.
	ASSERT_EQ(zem_test::takeFirstLine(column->createChild(later, CString("ui:view"), CString("later"), false, nullptr, &attrs)), "");
	window.settle();
	EXPECT_EQ(ruler->scale.farPos, 200.0);
	EXPECT_EQ(captionTexts(*ruler), (std::vector<std::string>{"15", "-15", "0", "12", "-12", "6", "-6"}));
}

// Inward hairlines of every length start at the gap, while the others end together at the far
// side. Level 0 therefore covers x0..x0 + 7 here, where an outward one at the same scale would
// cover x0 + 8..x0 + 15.
TEST(CRuler, InwardHairlinesAtScaleTwo)
{
	CRulerWindow window(gainColumn("g", "is-hairline-inward='true'"), kRanges, 2.0);
	ASSERT_EQ(window.error, "");
	CLinearBitmap picture;
	window.paint(picture);
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	const auto* level3 = ruler->hairlinePoints.find(3);
	const auto* level0 = ruler->hairlinePoints.find(0);
	ASSERT_TRUE(level3 != nullptr && level0 != nullptr && level3->value.count() > 0 && level0->value.count() > 0);
	auto lit = [&](int x, int y) { return picture.pixelAt(x, y)[0] > 16; };
	// A gap of 6, then 16 px for level 3 and 8 px for level 0, both from the gap.
	const int x0 = level3->value[0].x + 6;
	const int y3 = level3->value[0].y;
	const int y0 = level0->value[0].y;
	EXPECT_FALSE(lit(x0 - 1, y3));
	EXPECT_TRUE(lit(x0, y3));
	EXPECT_TRUE(lit(x0 + 15, y3));
	EXPECT_FALSE(lit(x0 + 16, y3));
	EXPECT_TRUE(lit(x0, y0));
	EXPECT_TRUE(lit(x0 + 7, y0));
	EXPECT_FALSE(lit(x0 + 8, y0));
}

// ---- label readouts, end readouts, hover and the channel hint ------------------------------

// A stand-in for the readout template: a plain view keeps "element" and "title".
const char* const kReadoutTemplate =
	"<template name='test:ruler-readout'><ui:view placement='window-overlay' element='0' title='unset'/></template>";

// The titles go into the XML as they are, so they must not hold characters that mean something in
// markup. Texts of that kind can be set later through setValues and stringList.
std::string titleList(const std::vector<std::string>& titles)
{
	std::string xml = "<ui:value-list-manual name='titles'>";
	for (const std::string& title : titles)
		xml += "<ui:textview-p>" + title + "</ui:textview-p>";
	return xml + "</ui:value-list-manual>";
}

CStringList stringList(const std::vector<std::string>& texts)
{
	CStringList list;
	for (const std::string& text : texts)
		list.add(text.c_str());
	return list;
}

// A gain column whose ruler shows the titles "A", "B", "C" as readouts of the stand-in template.
CRulerWindow readoutWindow(const std::string& tag = "test:ruler-readout")
{
	// The window cannot be copied, so it is built right in the return statement; from C++17 on
	// this makes the object in the caller's place with no copy or move. The template travels as a
	// child of the ruler.
	return CRulerWindow(gainColumn("g",
							"is-labels-linear='true' titles='.titles' is-hide-overlapping-labels='false' "
							"is-label-readout='true' label-readout-tag='" + tag + "'",
							"201", titleList({"A", "B", "C"}) + kReadoutTemplate),
		kRanges);
}

TEST(CRuler, ShowsLabelsAsReadoutsAndReusesThem)
{
	CRulerWindow window = readoutWindow();
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	ASSERT_EQ(ruler->labelReadouts.count(), 3);
	const CAreaRect ruled = zem_test::findIn<CView>(window.root, "main.g.view")->viewArea()->totalRect();
	for (int i = 0; i < 3; ++i)
	{
		CView* readout = ruler->labelReadouts[i];
		// rfind with position 0 tests for a prefix: the names begin with "label", and what follows
		// is left open.
		EXPECT_EQ(zem_test::text(readout->getShortName()).rfind("label", 0), 0u);
		EXPECT_EQ(readout->getParentView(), ruler);
		EXPECT_EQ(readout->getAttrInt("element"), i);
		EXPECT_EQ(zem_test::text(readout->getAttrString("title")), std::string(1, static_cast<char>('A' + i)));
		EXPECT_EQ(readout->getOpacity(), 1.0);
		// Placed in the label box beside its mark, in window pixels: right of the ruled view by
		// the shift, centred on the mark.
		const CAreaRect& box = readout->viewArea()->totalRect();
		// The three titles stand at 0, 100 and 200. The box starts 6 pixels above its mark, half
		// of 13 rounded down, with the ruler size 24 as its width and the label size 13 as its
		// height.
		EXPECT_EQ((std::vector<double>{box.x, box.y, box.width, box.height}),
			(std::vector<double>{ruled.x + ruled.width + 4.0, ruled.y + ruler->scale.labels[i]->position - 6.0, 24.0, 13.0}))
			<< i;
	}
	EXPECT_TRUE(captionTexts(*ruler).empty()) << "readouts instead of captions";
	const std::int32_t titlesSet = ruler->readoutTitlesSet;
	// A pass with the same labels sets no title and makes no view.
	ruler->requestLayout();
	window.settle();
	EXPECT_EQ(ruler->readoutTitlesSet, titlesSet);
	EXPECT_EQ(ruler->labelReadoutsCreated, 3);

	auto* titles = zem_test::findIn<CValueList>(window.root, "main.g.ruler.titles");
	ASSERT_NE(titles, nullptr);
	ASSERT_EQ(zem_test::takeFirstLine(titles->setValues(stringList({"A", "B"}))), "");
	window.settle();
	ASSERT_EQ(ruler->labelReadouts.count(), 3);
	// A readout without a label is made invisible and stays a child of the ruler, so the list
	// never shrinks and a later label can take it over.
	EXPECT_EQ(ruler->labelReadouts[2]->getOpacity(), 0.0) << "the surplus readout hides";
	EXPECT_EQ(ruler->labelReadouts[2]->getParentView(), ruler);
	EXPECT_EQ(ruler->readoutTitlesSet, titlesSet) << "A and B again";
	ASSERT_EQ(zem_test::takeFirstLine(titles->setValues(stringList({"A", "B", "D"}))), "");
	window.settle();
	EXPECT_EQ(ruler->labelReadoutsCreated, 3) << "the third label takes the hidden readout";
	EXPECT_EQ(ruler->labelReadouts[2]->getOpacity(), 1.0);
	EXPECT_EQ(zem_test::text(ruler->labelReadouts[2]->getAttrString("title")), "D");
	// The hidden readout still had the title "C", so "D" is the one title that had to be set; "A"
	// and "B" compare equal and are skipped.
	EXPECT_EQ(ruler->readoutTitlesSet, titlesSet + 1);
}

TEST(CRuler, AReadoutThatCannotBeMadeEndsTheLayoutPass)
{
	zem_test::CLogCapture log;
	CRulerWindow window = readoutWindow();
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	// The tag is changed after the first three readouts exist. It is read again when a fourth
	// title needs a new view, so the failure falls into a later layout pass and not into loading.
	ruler->labelReadoutTag = CString("test:no-such-readout");
	auto* titles = zem_test::findIn<CValueList>(window.root, "main.g.ruler.titles");
	ASSERT_EQ(zem_test::takeFirstLine(titles->setValues(stringList({"A", "B", "C", "D"}))), "");
	const std::string errors = window.settleWithErrors();
	// The message must name both the tag that could not be made and the ruler's source file, so
	// that the error can be followed through the layout pass.
	EXPECT_NE(errors.find("test:no-such-readout"), std::string::npos) << errors;
	EXPECT_NE(errors.find("UI/Controls/CRuler"), std::string::npos) << errors;
	EXPECT_EQ(ruler->labelReadouts.count(), 3) << "the readouts made before stay";
}

// A maxed ruler with its two end readouts (each a box holding the text view "readout") and its
// hover timer, at visual scale 2, in a window whose pointer the test moves.
struct CMaxedRuler
{
	explicit CMaxedRuler(const std::string& extra = "")
		: window("<test:ruler-renderer name='window-renderer'/>" + gainColumn("g",
					 "is-maxed='true' maxed-readout-hover-threshold='4' readout-min='.readout-min'"
					 " readout-max='.readout-max' readout-min-title='.readout-min.readout'"
					 " readout-max-title='.readout-max.readout' hover-update-timer='.hover-update-timer' " + extra,
					 "201", endReadout("readout-min") + endReadout("readout-max") + "<ui:update-timer name='hover-update-timer'/>"),
			  kRanges, 2.0, 700, 320, " is-root-view='true' window='main.window-renderer'")
	{
		// On an error "ruler" and "renderer" stay null, so a test checks all three before it calls
		// pointer() or tickAt.
		if (!window.error.empty())
			return;
		ruler = window.ruler("g");
		renderer = zem_test::findIn<CWindowRenderer>(window.root, "main.window-renderer");
		if (renderer == nullptr)
			return;
		// There is no real window, so the state a shown one would have is set by hand. With
		// actualX and actualY at 0, rectangles of views can be used as pointer positions
		// unchanged.
		renderer->isCreated = true;
		renderer->isPointerInside = true;
		renderer->actualX = 0.0;
		renderer->actualY = 0.0;
	}
	static std::string endReadout(const std::string& name)
	{
		// The inner view must be called "readout", because "readout-min-title" and
		// "readout-max-title" lead to it by that name.
		return "<ui:view name='" + name + "' placement='overlay' width='30' height='12' unclip-level='-1'>"
			   "<ui:view name='readout' placement='full' width='100%' height='100%'/></ui:view>";
	}
	// Returns a value just so that a member initialiser can call it.
	static bool registered()
	{
		zem_test::registerViewTreeTags();
		zem_test::registerWindowlessRenderer("test:ruler-renderer");
		return true;
	}
	CView* end(const char* name) const { return zem_test::findIn<CView>(window.root, (std::string("main.g.ruler.") + name).c_str()); }
	CHIDInfo& pointer() const { return *ruler->getHIDInfo(); }
	// The pointer at (x, y) of the window when the hover timer ticks.
	void tickAt(double x, double y)
	{
		pointer().pointerX = x;
		pointer().pointerY = y;
		// The test calls the tick itself, so no time has to pass. Settling afterwards lets the new
		// hover state reach the opacity of the readouts.
		EXPECT_EQ(zem_test::takeFirstLine(ruler->hoverTimer.get()->tick()), "");
		window.settle();
	}

	// Must stay declared before "window": members are built in this order, and the window's tree
	// already uses the tag that registered() adds.
	bool isRegistered = registered();
	CRulerWindow window;
	CRuler* ruler = nullptr;
	CWindowRenderer* renderer = nullptr;
};

TEST(CRuler, MaxedTheHoverTimerFindsThePointerNearAnEndReadout)
{
	CMaxedRuler maxed;
	ASSERT_EQ(maxed.window.error, "");
	ASSERT_NE(maxed.ruler, nullptr);
	ASSERT_NE(maxed.renderer, nullptr);
	ASSERT_NE(maxed.ruler->hoverTimer.get(), nullptr);
	CView* minimum = maxed.end("readout-min");
	const CAreaRect r = minimum->viewArea()->clipRect();
	ASSERT_GT(r.width, 0.0);
	ASSERT_GT(r.height, 0.0);
	const double y = r.y + 1.0;
	// Threshold 4 at scale 2: 8 pixels around the readout count as near.
	const struct
	{
		double x;
		bool near;
	} cases[] = {{r.x - 8.0, true}, {r.x - 9.0, false}, {r.x + r.width + 7.0, true}, {r.x + r.width + 8.0, false},
		{r.x + 1.0, true}};
	// The near zone includes its left edge and excludes its right one: from r.x - 8 up to, but not
	// including, r.x + r.width + 8. The last case lies inside the readout and so leaves the ruler
	// hovered, which the button steps below start from.
	for (const auto& c : cases)
	{
		maxed.tickAt(c.x, y);
		EXPECT_EQ(maxed.ruler->isHovered, c.near) << c.x - r.x;
		EXPECT_EQ(minimum->getOpacity(), c.near ? 1.0 : 0.0) << c.x - r.x;
		EXPECT_EQ(maxed.end("readout-max")->getOpacity(), c.near ? 1.0 : 0.0) << "both ends show";
	}
	// Moving away with a button held changes nothing until it is let go and the timer ticks.
	maxed.pointer().isButtonL = true;
	maxed.tickAt(r.x - 50.0, y);
	EXPECT_TRUE(maxed.ruler->isHovered);
	maxed.pointer().isButtonL = false;
	EXPECT_TRUE(maxed.ruler->isHovered);
	maxed.tickAt(r.x - 50.0, y);
	EXPECT_FALSE(maxed.ruler->isHovered);
	// The pointer entering the ruler itself counts for nothing in maxed mode.
	ASSERT_EQ(zem_test::takeFirstLine(maxed.ruler->onMouseEnter()), "");
	EXPECT_FALSE(maxed.ruler->isHovered);
}

TEST(CRuler, MaxedLabelsLieInsideAndHideWhenTheyStickOut)
{
	CMaxedRuler maxed;
	ASSERT_EQ(maxed.window.error, "");
	CRuler* ruler = maxed.ruler;
	ASSERT_NE(ruler, nullptr);
	// A maxed ruler lies over the ruled view and takes no room beside it, although "ruler-size" is
	// still 24 and gives the label boxes their width.
	EXPECT_EQ(ruler->viewArea()->totalRect().width, 0.0) << "no thickness of its own";
	const CAreaRect ruled = zem_test::findIn<CView>(maxed.window.root, "main.g.view")->viewArea()->clipRect();
	CRulerArea* area = ruler->labelArea.get();
	ASSERT_NE(area, nullptr);
	// The end labels stick out of the ruled view by half a box; the middle ones lie inside it,
	// along its right edge (shift 4, thickness 24, both at scale 2).
	const std::vector<std::string> texts = captionTexts(*ruler);
	ASSERT_GE(texts.size(), 3u);
	EXPECT_EQ(texts[0], "") << "15 at the top";
	EXPECT_EQ(texts[1], "") << "-15 at the bottom";
	EXPECT_EQ(texts[2], "0");
	// The box is measured back from the right edge: 4 * 2 = 8 pixels of shift and 24 * 2 = 48 of
	// thickness.
	EXPECT_EQ(area->captions[2]->boxX, ruled.x + ruled.width - 8.0 - 48.0);
	// Out by 7.7 of 26 pixels shows, by 7.9 hides (three tenths: 7.8).
	for (const double top : {5.3, 5.1})
	{
		// The label box is 26 pixels high and starts 13 above its mark. A mark at 5.3 puts its top
		// at -7.7 and one at 5.1 at -7.9, so the change falls at 13 - 7.8 = 5.2.
		ruler->scale.maxPos = top;
		ruler->scale.farPos = 400.0;
		ruler->isPositionedByOwner = true;
		ruler->requestLayout();
		maxed.window.settle();
		EXPECT_EQ(captionTexts(*ruler)[0], top > 5.2 ? "15" : "") << top;
	}
}

TEST(CRuler, EndReadoutsShowOnlyWhileHoveredOrEdited)
{
	// The end readouts work without "is-maxed" too. There is no hover timer here, so the pointer
	// is followed through onMouseEnter and onMouseExit.
	CRulerWindow window(gainColumn("g",
							"readout-min='.readout-min' readout-max='.readout-max' readout-min-title='.readout-min.readout'"
							" readout-max-title='.readout-max.readout'",
							"201", CMaxedRuler::endReadout("readout-min") + CMaxedRuler::endReadout("readout-max")),
		kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	CView* minimum = zem_test::findIn<CView>(window.root, "main.g.ruler.readout-min");
	CView* maximum = zem_test::findIn<CView>(window.root, "main.g.ruler.readout-max");
	CView* maxTitle = zem_test::findIn<CView>(window.root, "main.g.ruler.readout-max.readout");
	ASSERT_TRUE(minimum != nullptr && maximum != nullptr && maxTitle != nullptr);
	// The minimum comes first in the pair, which matters where just one of the two ends shows.
	const auto opacities = [&] { return std::vector<double>{minimum->getOpacity(), maximum->getOpacity()}; };
	EXPECT_EQ(opacities(), (std::vector<double>{0.0, 0.0}));
	ruler->requestLayout();
	window.settle();
	EXPECT_EQ(opacities(), (std::vector<double>{0.0, 0.0})) << "after every pass";
	// Each end readout sits at its label's box (placed relative to the ruler): the maximum at
	// the top, the minimum at the bottom.
	const CAreaRect ruled = zem_test::findIn<CView>(window.root, "main.g.view")->viewArea()->totalRect();
	EXPECT_EQ(maximum->viewArea()->totalRect().y, ruled.y - 6.0);
	// The minimum's mark is at 200, the last pixel of the 201-pixel view, and the box starts half
	// a label above it, rounded down to 6.
	EXPECT_EQ(minimum->viewArea()->totalRect().y, ruled.y + 200.0 - 6.0);
	EXPECT_EQ(maximum->viewArea()->totalRect().x, ruled.x + ruled.width + 4.0);
	EXPECT_EQ(maximum->viewArea()->totalRect().width, 24.0);

	// The event is raised on the title view of the maximum alone, yet it has to bring up both
	// ends.
	ASSERT_EQ(zem_test::takeFirstLine(maxTitle->raiseEvent(CString("editbox-shown"), false)), "");
	window.settle();
	EXPECT_EQ(opacities(), (std::vector<double>{1.0, 1.0})) << "an open edit box shows both";
	ASSERT_EQ(zem_test::takeFirstLine(maxTitle->raiseEvent(CString("editbox-hidden"), false)), "");
	window.settle();
	EXPECT_EQ(opacities(), (std::vector<double>{0.0, 0.0}));

	ASSERT_EQ(zem_test::takeFirstLine(ruler->onMouseEnter()), "");
	window.settle();
	EXPECT_EQ(opacities(), (std::vector<double>{1.0, 1.0})) << "the pointer over the ruler shows both";
	EXPECT_FALSE(ruler->isStateActive(CString("hover"))) << "no hover state of its own";
	// The maximum's label half a pixel beyond the clip: that end stays hidden.
	ruler->scale.maxPos = -0.5;
	ruler->scale.farPos = 200.0;
	ruler->isPositionedByOwner = true;
	ruler->requestLayout();
	window.settle();
	// Hovering is still on. The minimum at 200 lies within the clip and shows, while the maximum
	// at -0.5 does not, so each end is judged by its own label.
	EXPECT_EQ(opacities(), (std::vector<double>{1.0, 0.0}));
	ASSERT_EQ(zem_test::takeFirstLine(ruler->onMouseExit()), "");
	window.settle();
	EXPECT_EQ(opacities(), (std::vector<double>{0.0, 0.0}));
}

TEST(CRuler, TheHintNamesTheRoutingLabels)
{
	const std::string labels = "<ui:value-list-manual name='routing'><ui:textview-p>L</ui:textview-p>"
							   "<ui:textview-p>R</ui:textview-p></ui:value-list-manual>";
	CRulerWindow window(gainColumn("g", "is-export-channels-to-hint='true' audio-routing-labels='.routing'"
										" hint='Channels on the level meter: %s'",
							"201", labels),
		kRanges);
	ASSERT_EQ(window.error, "");
	CRuler* ruler = window.ruler("g");
	ASSERT_NE(ruler, nullptr);
	// The "%s" of the hint is replaced by the labels joined with a comma and a blank.
	EXPECT_EQ(zem_test::text(ruler->getAttrString("hint")), "Channels on the level meter: L, R");
	auto* routing = zem_test::findIn<CValueList>(window.root, "main.g.ruler.routing");
	ASSERT_NE(routing, nullptr);
	const struct
	{
		std::vector<std::string> labels;
		const char* hint;
	} cases[] = {
		{{}, "Channels on the level meter: N/A"},
		{{"a%sb"}, "Channels on the level meter: a%sb"},
		{{"{x}", "M"}, "Channels on the level meter: {x}, M"},
	};
	for (const auto& c : cases)
	{
		ASSERT_EQ(zem_test::takeFirstLine(routing->setValues(stringList(c.labels))), "");
		// There is no layout pass in between: the hint has to be up to date as soon as setValues
		// returns.
		EXPECT_EQ(zem_test::text(ruler->getAttrString("hint")), c.hint);
	}
}

// The editor's readout template, made on the input meter's scale ruler as a ruler with
// "is-label-readout" makes its labels: a readout whose frame with the title fades in while the
// pointer is over it.
using CRulerEditor = zem_test::CEditorTreeTest;

TEST_F(CRulerEditor, TheReadoutTemplateShowsItsTitleInAFrameOnHover)
{
	auto* ruler = dynamic_cast<CRuler*>(find("ui.main-window.c.body.meters.input-meter.ruler"));
	ASSERT_NE(ruler, nullptr);
	CAttrMap attrs;
	// The attributes passed to createChild match what a ruler gives its readouts: the index, the
	// title, and an opacity of 0, so that the new view is not seen before it is placed.
	attrs.findOrInsertCStr("element")->value.setInt(1);
	attrs.findOrInsertCStr("opacity")->value.setInt(0);
	attrs.findOrInsertCStr("title")->value.setFromString(CString("-12"));
	CReadOut* label = nullptr;
	ASSERT_EQ(zem_test::takeText(ruler->createChild(label, CString("ui:ruler-readout"), CString("label"), true, &attrs)), "");
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->getAttrInt("element"), 1);
	// This attribute is not among those passed in, so the template must take it from the ruler
	// that is the label's parent.
	EXPECT_EQ(zem_test::text(label->getAttrString("text-alignment")), "right") << "the ruler's label alignment";
	auto* frame = dynamic_cast<CView*>(label->findObject(CString(".hover-frame")));
	auto* text = dynamic_cast<CView*>(label->findObject(CString(".hover-frame.label-textview")));
	ASSERT_TRUE(frame != nullptr && text != nullptr);
	EXPECT_EQ(zem_test::text(text->getAttrString("title")), "-12");
	EXPECT_EQ(frame->getOpacity(), 0.0);
	ASSERT_EQ(zem_test::takeText(label->onMouseEnter()), "");
	// The check is on the state and not on the opacity, because the frame fades in and need not
	// have reached its end value right after the call.
	EXPECT_TRUE(frame->isStateActive(CString("shown")));
	ASSERT_EQ(zem_test::takeText(label->onMouseExit()), "");
	EXPECT_FALSE(frame->isStateActive(CString("shown")));
}

} // namespace
} // namespace ZEM_UNITY_ID
