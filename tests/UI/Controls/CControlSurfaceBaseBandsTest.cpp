// Adding bands, band modes, the filter-type popup and the cursor readouts of the curve surface,
// over a headless tree whose recording client keeps every command the surface sends.
#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"
#include "support/SpectrumTree.h"
#include "support/ViewPaintHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;

// Triples of low hertz, high hertz and filter type. The ranges share their ends, and
// AutoTypesOfTheEditorsTable pins down which side wins: 100 Hz still gets type 2 and 7000 Hz still
// gets type 1, so an upper end belongs to its own range.
constexpr const char* kEditorAutoTypes = "add-band-auto-types='0,100,2, 100,7000,1,  7000,96000,3'";
// "x" in hertz: a position of p is p * 100 kHz (the range and the parameter share their ends).
constexpr double kHz = 100000.0;

// Bands with plain frequencies (hertz), types and a bandwidth top of 2.5 octaves.
zem_test::CBandRows hertzBands(double count, std::vector<double> hertz, std::vector<double> modes)
{
	// The count is passed apart from the vectors, so a test can hold more elements than there are
	// bands: count 3 with five frequencies leaves elements 3 and 4 free for bands added later.
	// Each element starts at height 0.5 with a width of 1.0.
	zem_test::CBandRows rows;
	rows.count = count;
	rows.x = hertz;
	rows.y.assign(hertz.size(), 0.5);
	rows.bw.assign(hertz.size(), 1.0);
	rows.mode = modes;
	rows.xMax = kHz;
	rows.bwMax = 2.5;
	return rows;
}

// Reads the first component of a parameter of the layer named "main". The argument is only the end
// of the parameter's name: "count" becomes "main.plot.cs.main.ui-param-count".
double valueOf(const CControlSurfaceTree& tree, const char* param, int element, int group = -1)
{
	return tree.tree->param(("main.plot.cs.main.ui-param-" + std::string(param)).c_str())->getValue(element, group)[0];
}

// The texts of the undo steps in the order they were sent, counted from the last time a test
// cleared the client's "sent" list. Tests clear that list just before the action they check, so
// commands from the setup don't mix in.
std::vector<std::string> undoLabelsOf(const CControlSurfaceTree& tree)
{
	std::vector<std::string> labels;
	for (const zem_test::CSentCommand* sent : tree.sentCommands("submit-undo-data"))
		labels.push_back(sent->text);
	return labels;
}

// The elements of "reset-param" commands sent for the parameter.
std::vector<int> resetsOf(const CControlSurfaceTree& tree, const std::string& param)
{
	std::vector<int> elements;
	for (const zem_test::CSentCommand* sent : tree.sentCommands("reset-param", param))
		elements.push_back(sent->element);
	return elements;
}

std::string attr(const CControlSurfaceTree& tree, const char* name)
{
	return zem_test::text(tree.surface->getAttrString(name));
}

// The pixel of a position across the plot (x) or up it (y).
double pixelX(const CControlSurfaceTree& tree, double p)
{
	return tree.surface->getPlotX() + p * tree.surface->getPlotWidth();
}
// Window y grows downwards while positions grow upwards, hence the flip: a position of 0.75 lies a
// quarter of the plot's height below its top.
double pixelY(const CControlSurfaceTree& tree, double p)
{
	return tree.surface->getPlotY() + (1.0 - p) * tree.surface->getPlotHeight();
}

// The surface is asked with positions, not hertz, so each frequency is divided by kHz first: 7000
// Hz is position 0.07. A frequency past the table's last range, such as 96001 Hz, gets type 0, and
// so does a layer index that doesn't exist.
TEST(CControlSurfaceBase, AutoTypesOfTheEditorsTable)
{
	CControlSurfaceTree tree(kEditorAutoTypes, zem_test::fullLayerXml("is-editable='true'"), hertzBands(1, {1000}, {1}));
	ASSERT_EQ(tree.error(), "");
	const struct
	{
		double hertz;
		int type;
	} cases[] = {{20, 2}, {100, 2}, {101, 1}, {7000, 1}, {7001, 3}, {96001, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(tree.surface->getAutoFilterType(0, c.hertz / kHz), c.type) << c.hertz << " Hz";
	EXPECT_EQ(tree.surface->getAutoFilterType(3, 0.5), 0) << "no such layer";
}

// The width is the distance in octaves to the nearest band that is on, log2(2000 / 1000) = 1 for
// the second case. It is held between 0.25 and the maximum passed in: a distance of 0 gives 0.25,
// and the five octaves from 1 kHz to 32 kHz give 2.5. With no band on, the maximum itself is the
// answer.
TEST(CControlSurfaceBase, SnappedBandwidthIsTheOctavesToTheNearestActiveBand)
{
	const struct
	{
		const char* name;
		double mode;
		double added;
		double width;
	} cases[] = {{"no active band", 0, 2000, 2.5}, {"one octave", 1, 2000, 1.0}, {"at its frequency", 1, 1000, 0.25},
		{"five octaves", 1, 32000, 2.5}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The far band is nearer in position only for the band at 32 kHz, and it is off.
		CControlSurfaceTree tree(std::string(kEditorAutoTypes) + " is-snap-add-band='true'",
			zem_test::fullLayerXml("is-editable='true'"), hertzBands(2, {1000, 60000}, {c.mode, 0}));
		ASSERT_EQ(tree.error(), "");
		// First the calculation alone, then the same frequency through addPoint, so that a wrong
		// width can be told from a width that was calculated well but not written.
		EXPECT_NEAR(tree.surface->snapBandwidth(0, c.added / kHz, 2.5), c.width, 1e-9);
		tree.tree->connector->sent.clear();
		ASSERT_EQ(zem_test::takeText(tree.surface->addPoint(0, false, -1, pixelX(tree, c.added / kHz), pixelY(tree, 0.5))), "");
		// Two bands exist, so the added one is element 2.
		EXPECT_NEAR(valueOf(tree, "bw", 2), c.width, 1e-6) << "the snapped width is written";
		EXPECT_EQ(resetsOf(tree, "bw"), std::vector<int>{}) << "and not reset";
	}
}

// An added band takes the first element after the current count, gets its type from the auto-type
// table, and has the values it wasn't given reset to their defaults. All of this is one undo step.
// The second half repeats it for the sweep, which supplies its own type and width and records no
// step.
TEST(CControlSurfaceBase, AddingABandWritesTheNextElementAsOneStep)
{
	CControlSurfaceTree tree(kEditorAutoTypes, zem_test::fullLayerXml("is-editable='true'"),
		hertzBands(3, {100, 1000, 5000, 0, 0}, {2, 1, 1, 0, 0}));
	ASSERT_EQ(tree.error(), "");
	ASSERT_GT(tree.surface->getPlotWidth(), 100.0);
	// Another band is selected beforehand, so the later check shows that the new band replaces the
	// selection instead of joining it.
	tree.surface->getSelection()->selectOnly(CPointRef{0, 1});
	tree.tree->connector->sent.clear();
	// Position 0.2 is 20000 Hz, which falls in the table's 7000 to 96000 range and so gives type
	// 3.
	ASSERT_EQ(zem_test::takeText(tree.surface->addPoint(0, false, -1, pixelX(tree, 0.2), pixelY(tree, 0.75))), "");
	EXPECT_EQ(tree.surface->getAddedPoint(), (CPointRef{0, 3}));
	EXPECT_EQ(valueOf(tree, "count", 0), 4.0);
	EXPECT_EQ(tree.record()->pointCount, 4);
	EXPECT_NEAR(valueOf(tree, "x", 3), 20000.0, 1e-6);
	EXPECT_NEAR(valueOf(tree, "y", 3), 0.75, 1e-9);
	EXPECT_EQ(valueOf(tree, "filter-mode", 3), 3.0) << "20 kHz: Hi-shelf";
	EXPECT_EQ(undoLabelsOf(tree), (std::vector<std::string>{"Control point add (1)"}));
	EXPECT_EQ(resetsOf(tree, "bw"), std::vector<int>{3}) << "the width back to its default";
	EXPECT_EQ(resetsOf(tree, "dyn"), std::vector<int>{3});
	// The drawing makes the band the selection parameter names current.
	tree.surface->getSelection()->commitPendingPoint();
	ASSERT_EQ(tree.surface->getSelection()->getPoints().count(), 1);
	EXPECT_EQ(tree.surface->getSelection()->getPoints()[0], (CPointRef{0, 3})) << "the new band alone";
	// The selection parameter counts bands from 1: element 3 is written as 4.
	EXPECT_EQ(valueOf(tree, "sel", 0), 4.0);
	ASSERT_NE(tree.point(3), nullptr);
	EXPECT_NEAR(tree.point(3)->x, 0.2, 1e-9);

	// The sweep's band: no step, its own type and width, the dynamics still reset.
	tree.surface->getSweep().bandwidth = 0.7;
	// At 1000 Hz the table would give type 1, so reading 8 back proves that the sweep's own type
	// was used.
	tree.surface->getSweep().filterType = 8;
	tree.tree->connector->sent.clear();
	// The second argument marks the sweep's band. With it set, neither the creation nor the
	// submission of undo data is sent, and the width is written from the sweep, which is why "bw"
	// isn't reset this time.
	ASSERT_EQ(zem_test::takeText(tree.surface->addPoint(0, true, -1, pixelX(tree, 0.01), pixelY(tree, 0.5))), "");
	EXPECT_EQ(tree.surface->getAddedPoint(), (CPointRef{0, 4}));
	EXPECT_EQ(undoLabelsOf(tree), std::vector<std::string>{});
	EXPECT_TRUE(tree.tree->connector->of("create-undo-data").empty());
	EXPECT_NEAR(valueOf(tree, "bw", 4), 0.7, 1e-9);
	EXPECT_EQ(valueOf(tree, "filter-mode", 4), 8.0);
	EXPECT_EQ(resetsOf(tree, "bw"), std::vector<int>{});
	EXPECT_EQ(resetsOf(tree, "dyn"), std::vector<int>{4});
}

// In this mode the points form a curve whose first and last points bound where new ones may go. A
// refused position is no error: addPoint still returns an empty text, and only getAddedPoint being
// none shows that nothing happened.
TEST(CControlSurfaceBase, SimpleXYAddsOnlyBetweenTheEndPoints)
{
	zem_test::CBandRows rows;
	// Pairs of x and y: points at 0.2, 0.5 and 0.8.
	rows.xy = {0.2, 0.1, 0.5, 0.2, 0.8, 0.3};
	const struct
	{
		// 0.2005 and 0.7999 lie between the end points but are too close to them, so they are
		// refused like the end points themselves.
		double x;
		bool added;
	} cases[] = {{0.2, false}, {0.2005, false}, {0.7999, false}, {0.9, false}, {0.35, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.x);
		CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml(), rows);
		ASSERT_EQ(tree.error(), "");
		ASSERT_EQ(tree.record()->pointCount, 3);
		tree.tree->connector->sent.clear();
		ASSERT_EQ(zem_test::takeText(tree.surface->addPoint(0, false, -1, pixelX(tree, c.x), pixelY(tree, 0.6))), "");
		EXPECT_EQ(tree.surface->getAddedPoint().isNone(), !c.added);
		EXPECT_EQ(tree.tree->connector->of("change-param").empty(), !c.added);
		EXPECT_EQ(tree.record()->pointCount, c.added ? 4 : 3);
		if (c.added)
		{
			// 0.35 lies between 0.2 and 0.5, so the new point becomes element 1 and the later
			// points move up by one.
			EXPECT_EQ(tree.surface->getAddedPoint(), (CPointRef{0, 1})) << "inserted in x order";
		}
	}
}

// Turning a band off writes type 0 and keeps the old type in "prev-filter-mode"; turning it on
// restores that type. A band with no remembered type takes the one the auto-type table gives for
// its frequency. Each change that happens raises one "band-mode-changed" event, which the counter
// tallies.
TEST(CControlSurfaceBase, BandModesRememberTheType)
{
	CControlSurfaceTree tree(kEditorAutoTypes,
		zem_test::fullLayerXml("is-editable='true'") + "<test:event-counter name='modes'/>",
		hertzBands(4, {1000, 3000, 50, 400}, {1, 0, 0, 4}));
	ASSERT_EQ(tree.error(), "");
	zem::CObject* counter = tree.tree->find("main.plot.cs.modes");
	ASSERT_NE(counter, nullptr);
	counter->listenObject(tree.surface->getFullName(), zem::CString("band-mode-changed"), zem::CString("count"));
	// Starts as true so that the later check for false proves the call wrote it.
	bool repositioned = true;
	const auto toggle = [&](int band, bool onlyOn) {
		return zem_test::takeText(tree.surface->toggleBandMode(CPointRef{0, band}, onlyOn, true, repositioned));
	};

	ASSERT_EQ(toggle(0, false), "");
	EXPECT_EQ(valueOf(tree, "filter-mode", 0), 0.0);
	EXPECT_EQ(valueOf(tree, "prev-filter-mode", 0), 1.0);
	// A band that is off can't be the current graph, so the attribute falls back to -1, meaning
	// none.
	EXPECT_EQ(attr(tree, "current-graph-point"), "-1");
	ASSERT_EQ(toggle(0, false), "");
	EXPECT_EQ(valueOf(tree, "filter-mode", 0), 1.0);
	EXPECT_EQ(valueOf(tree, "prev-filter-mode", 0), 1.0);
	EXPECT_FALSE(repositioned);
	EXPECT_EQ(counter->getAttrInt("count"), 2);

	tree.tree->connector->sent.clear();
	// Band 3 is already on with type 4, so with onlyOn set nothing is sent and no event is raised.
	ASSERT_EQ(toggle(3, true), "");
	EXPECT_TRUE(tree.tree->connector->of("change-param").empty()) << "only turning on: a band that is on stays";
	EXPECT_EQ(counter->getAttrInt("count"), 2);

	ASSERT_EQ(toggle(1, false), "");
	EXPECT_EQ(valueOf(tree, "filter-mode", 1), 1.0) << "never typed at 3 kHz: Peaking";
	ASSERT_EQ(toggle(2, false), "");
	EXPECT_EQ(valueOf(tree, "filter-mode", 2), 2.0) << "never typed at 50 Hz: Lo-shelf";
	// One step each for bands 1 and 2, the only changes since the list was cleared.
	EXPECT_EQ(undoLabelsOf(tree).size(), 2u);
	EXPECT_EQ(counter->getAttrInt("count"), 4);
}

TEST(CControlSurfaceBase, TheFilterTypePopupSelectsTheBandsType)
{
	// Without a popup tag the toggle opens nothing (there is no window here).
	CControlSurfaceTree tree("popup-list-tag=''",
		zem_test::fullLayerXml("is-editable='true' filter-mode-value-list='.types'",
			"<ui:value-list-manual name='types' add-empty-value='true'><ui:textview-p>Off</ui:textview-p>"
			"<ui:textview-p>Peaking</ui:textview-p></ui:value-list-manual>"),
		hertzBands(2, {0.1, 0.6}, {1, 3}));
	ASSERT_EQ(tree.error(), "");
	zem::CArray<zem::CControlSurfaceStructs::CPointView> views;
	// The drawn place of element 1: a 10 by 10 box from (45, 35) around its centre (50, 40).
	// Nothing is painted in this test, so the box is set by hand; the pointer at (52, 41) falls
	// inside it.
	views.add(zem::CControlSurfaceStructs::CPointView{50, 40, 45, 35, 10, 10, 0, 1});
	tree.surface->setPointViews(views);
	ASSERT_EQ(zem_test::takeText(tree.surface->openFilterTypePopup(52, 41)), "");
	ASSERT_EQ(tree.surface->getSelection()->getPoints().count(), 1);
	EXPECT_EQ(tree.surface->getSelection()->getPoints()[0], (CPointRef{0, 1}));
	EXPECT_TRUE(tree.surface->takePopupOpen());
	EXPECT_FALSE(tree.surface->takePopupOpen()) << "taken once";

	zem::CAttrMap params;
	ASSERT_EQ(zem_test::takeText(tree.surface->setAttr(zem::CString("popup-list-tag"), zem::CString("ui:window-app-popup-list"), true)), "");
	tree.surface->buildFilterTypePopupParams(*tree.record(), 52, 41, params);
	// The list starts with an empty entry, so a type's place in it is the type plus one.
	EXPECT_EQ(params.findValueCStr("selected-item")->getInt(), 4) << "one leading entry + type 3";
	EXPECT_EQ(zem_test::text(params.findValueCStr("popup-tag")->getString()), "ui:window-app-popup-list");
	// The layer names its list relatively, as ".types"; the popup receives the full path.
	EXPECT_EQ(zem_test::text(params.findValueCStr("popup-text-source")->getString()), "main.plot.cs.main.types");
	EXPECT_EQ(zem_test::text(params.findValueCStr("popup-inner-border")->getString()), "LR6");

	// The answer: entry 3 is "Peaking" after the empty entry... and type 2 here.
	tree.tree->connector->sent.clear();
	zem::CAttrMap result;
	// The reply undoes the same shift: index 3 becomes type 2. It carries no band, so the surface
	// must still know that the popup was opened for band 1.
	result.findOrInsertCStr("index")->value.setInt(3);
	ASSERT_EQ(zem_test::takeText(tree.surface->runEvent(zem::CString("popup-result"), result)), "");
	EXPECT_EQ(valueOf(tree, "filter-mode", 1), 2.0);
	EXPECT_EQ(undoLabelsOf(tree), (std::vector<std::string>{"Mode change (1)"}));
}

// The nearest semitone on a scale with A4 at 440 Hz, plus the distance from it in cents. For 1000
// Hz, 12 * log2(1000 / 440) is about 14.21 semitones above A4, so the note is B5 and the rest 21
// cents. Past half a semitone the next note is taken with negative cents, as at 15 Hz. Zero,
// negative and non-finite frequencies give an empty name.
TEST(CControlSurfaceBase, NoteNamesAndCents)
{
	const struct
	{
		double hertz;
		const char* note;
		int cents;
	} cases[] = {{440, "A4", 0}, {261.6256, "C4", 0}, {466.1638, "A#4", 0}, {27.5, "A0", 0}, {20, "D#0", 49},
		{1000, "B5", 21}, {20000, "D#10", 8}, {15, "B-1", -49}, {1, "C-4", -38}, {0, "", 0}, {-20, "", 0},
		{std::nan(""), "", 0}, {INFINITY, "", 0}};
	for (const auto& c : cases)
	{
		// A start value that no case expects, so a path that forgets to write the cents is
		// noticed, also for the empty names.
		std::int32_t cents = 99;
		EXPECT_EQ(zem_test::text(zem::CControlSurfaceBase::getNoteName(c.hertz, cents)), c.note) << c.hertz;
		EXPECT_EQ(cents, c.cents) << c.hertz;
	}
	std::int32_t rgb[3] = {};
	// Channels outside 0 to 1 are clamped and the rest rounded: 0.5 * 255 = 127.5 becomes 128.
	zem::CControlSurfaceBase::colorToRGB(zem::CColor::CRgb{1.5, 0.5, -0.2}, rgb[0], rgb[1], rgb[2]);
	EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 128, 0}));
}

constexpr const char* kReadoutAttrs = "is-export-x='true' is-export-y='true' is-export-bw='true' is-gain-shown='true'";

// The steps build on each other: the pointer, the hovered band and the texts of one update carry
// over to the next, so their order matters.
TEST(CControlSurfaceBase, ReadoutsOfThePointerAndOfABand)
{
	CControlSurfaceTree tree(std::string(kReadoutAttrs) + " is-readout-position-fixed='true'",
		zem_test::fullLayerXml("is-editable='true'"), hertzBands(2, {1000, 3000}, {1, 0}));
	ASSERT_EQ(tree.error(), "");
	const auto update = [&] { return zem_test::takeText(tree.surface->updateReadouts()); };

	// Over empty space at 1000 Hz.
	// The readouts span the plot's width less one pixel.
	tree.surface->setReadoutPointer(tree.surface->getPlotX() + 0.01 * (tree.surface->getPlotWidth() - 1.0), pixelY(tree, 0.25), false);
	ASSERT_EQ(update(), "");
	EXPECT_EQ(attr(tree, "curpos-note"), "B5");
	EXPECT_EQ(attr(tree, "curpos-detune"), "21");
	EXPECT_FALSE(attr(tree, "curpos-x").empty());
	EXPECT_EQ(attr(tree, "curpos-bw"), "") << "no band under the pointer";
	EXPECT_EQ(tree.surface->getAttrDouble("curpos-bw-opacity"), 0.0);
	// The hover parameter counts from 1 and uses 0 for no band, while "current-graph-point" below
	// counts from 0 and uses -1.
	EXPECT_EQ(valueOf(tree, "hover", 0), 0.0);
	EXPECT_EQ(attr(tree, "curpos-hide-labels"), "0");
	EXPECT_EQ(attr(tree, "curpos-alignment"), "top") << "fixed: at the top from the first update";

	// Over band 0: its width, and the hover parameter names it.
	tree.surface->setHoveredPoint(CPointRef{0, 0});
	ASSERT_EQ(update(), "");
	EXPECT_FALSE(attr(tree, "curpos-bw").empty());
	EXPECT_EQ(tree.surface->getAttrDouble("curpos-bw-opacity"), 1.0);
	EXPECT_EQ(valueOf(tree, "hover", 0), 1.0);
	EXPECT_EQ(attr(tree, "curpos-alignment"), "top");

	// Outside: hidden, the texts stay as they were.
	const std::string width = attr(tree, "curpos-bw");
	// This band is off, and it stays hovered after the update; the checks of "current-graph-point"
	// that follow depend on it.
	tree.surface->setHoveredPoint(CPointRef{0, 1});
	tree.surface->setReadoutPointer(-5, -5, true);
	ASSERT_EQ(update(), "");
	EXPECT_EQ(attr(tree, "curpos-hide-labels"), "1");
	EXPECT_EQ(attr(tree, "curpos-hide-spectrum"), "1");
	EXPECT_EQ(attr(tree, "curpos-bw"), width);
	EXPECT_EQ(attr(tree, "curpos-note"), "B5");

	// An "Off" band under the pointer is no current graph unless forced.
	ASSERT_EQ(zem_test::takeText(tree.surface->updateCurrentGraphPoint(false)), "");
	EXPECT_EQ(attr(tree, "current-graph-point"), "-1");
	ASSERT_EQ(zem_test::takeText(tree.surface->updateCurrentGraphPoint(true)), "");
	EXPECT_EQ(attr(tree, "current-graph-point"), "1");
	tree.surface->setHoveredPoint(CPointRef{0, 0});
	ASSERT_EQ(zem_test::takeText(tree.surface->updateCurrentGraphPoint(false)), "");
	EXPECT_EQ(attr(tree, "current-graph-point"), "0");
	// The left edge of an axis from 0 Hz has no note: empty, not an undefined number.
	tree.surface->setHoveredPoint(CPointRef{});
	// Here the frequency is 0 Hz, whose logarithm has no finite value, so note and detune are
	// cleared while the frequency itself is still shown.
	tree.surface->setReadoutPointer(tree.surface->getPlotX(), pixelY(tree, 0.5), false);
	ASSERT_EQ(update(), "");
	EXPECT_EQ(attr(tree, "curpos-note"), "");
	EXPECT_EQ(attr(tree, "curpos-detune"), "");
	EXPECT_EQ(attr(tree, "curpos-x"), "0.00") << "the parameter says the frequency";
}

// The layer names no x range, so the frequency has no text, yet the note is still worked out, from
// 1 Hz: the same "C-4" and -38 cents as in NoteNamesAndCents.
TEST(CControlSurfaceBase, WithoutAnXRangeTheNoteIsOfOneHertz)
{
	CControlSurfaceTree tree(kReadoutAttrs,
		"<ui:control-surface-layer name='main' min-max-y='ui.ys' is-editable='true'>"
		"<ui:ui-param name='ui-param-count' bridge='ui.count-bridge' element='0' group-selector='0'/></ui:control-surface-layer>");
	ASSERT_EQ(tree.error(), "");
	tree.surface->setReadoutPointer(20, 20, false);
	ASSERT_EQ(zem_test::takeText(tree.surface->updateReadouts()), "");
	EXPECT_EQ(attr(tree, "curpos-x"), "");
	EXPECT_EQ(attr(tree, "curpos-note"), "C-4");
	EXPECT_EQ(attr(tree, "curpos-detune"), "-38");
}


// The level difference of the key's two spectra at the pointer's column.
TEST(CControlSurfaceBase, TheLevelDifferenceOfTwoSpectraAtThePointer)
{
	zem_test::CSpectrumTree tree(zem_test::spectrumTemplateXml() +
		"<ui:spectrum-container name='switched-view' placement='overlay' width='100%' height='100%' spectrum-tag='ui:spectrum'"
		" export-label-tag='test-label' color-swatch='ui.swatch' import-slot-count='0' static-spectrum-count-max='0'"
		" viz-name='s' viz-name-extra='s-sec' group-selector='ui.groupsel' min-max='ui.levels' min-max-freq='ui.freqs'"
		" export-specimport-list='' export-specstatic-list=''/>"
		"<ui:control-surface name='cs' placement='overlay' width='100%' height='100%' color-swatch='ui.swatch'"
		" interface-client='ui.interface-client' spectrum-container='^switched-view'/>");
	ASSERT_EQ(tree.error(), "");
	auto* container = tree.tree->get<zem::CSpectrumContainer>("main.switched-view");
	auto* surface = tree.tree->get<zem::CControlSurface>("main.cs");
	ASSERT_NE(container, nullptr);
	ASSERT_NE(surface, nullptr);
	zem_test::CViewPaintHarness harness(tree.tree->get<zem::CView>("main"), 0);
	harness.openWindow(300, 120, 1.0);
	const zem::CSpectrumSlot& live = container->getLiveSlot();
	// Updates first and then reads text and opacity together, because both are results of the same
	// update.
	const auto delta = [&] {
		EXPECT_EQ(zem_test::takeText(surface->updateDbDelta()), "");
		return std::make_pair(zem_test::text(surface->getAttrString("curpos-db-delta")), surface->getAttrDouble("curpos-db-delta-opacity"));
	};
	surface->setReadoutPointer(150, 60, false);
	EXPECT_EQ(delta(), std::make_pair(std::string(""), 0.0)) << "no data";

	ASSERT_EQ(tree.setList("audio-channel-list", {"1"}, live.view), "");
	ASSERT_EQ(tree.setList("audio-channel-list", {"1"}, live.secondaryView), "");
	// The bins are amplitudes, so 20 * log10 applies: 10^-1.5 is -30 dB and 10^-1.2 is -24 dB. The
	// difference is the secondary spectrum less the main one, +6.0. Flat spectra make the result
	// independent of the pointer's column.
	ASSERT_EQ(tree.feed({{0, 0, -1, zem_test::flatBins(std::pow(10.0, -1.5))}}), "");
	ASSERT_EQ(tree.feed({{0, 0, -1, zem_test::flatBins(std::pow(10.0, -1.2))}}, "s-sec"), "");
	// Nothing is painted here, so both views are prepared by hand after the feed and before the
	// difference is read.
	live.view->prepareDraw();
	live.secondaryView->prepareDraw();
	EXPECT_EQ(delta(), std::make_pair(std::string("6.0"), 1.0)) << "-30 and -24 dB";
	surface->setReadoutPointer(-1, -1, true);
	EXPECT_EQ(delta().second, 0.0) << "outside";
}


// Slider mode: a press resets the band under it, each parameter in a step of its own; the whole
// layer's reset takes every element and the count.
TEST(CControlSurfaceBase, ResetsOfABandAndOfTheLayer)
{
	CControlSurfaceTree tree("", zem_test::fullLayerXml("is-editable='true'"), hertzBands(3, {0.1, 0.5, 0.9}, {1, 1, 1}));
	ASSERT_EQ(tree.error(), "");
	zem::CArray<zem::CControlSurfaceStructs::CPointView> views;
	views.add(zem::CControlSurfaceStructs::CPointView{50, 40, 45, 35, 10, 10, 0, 1});
	tree.surface->setPointViews(views);
	tree.tree->connector->sent.clear();
	tree.surface->resetBandAt(false, 52, 41);
	EXPECT_TRUE(tree.tree->connector->of("reset-param").empty()) << "only in slider mode";

	ASSERT_EQ(zem_test::takeText(tree.surface->setAttr(zem::CString("is-slider-mode"), zem::CString("true"), true)), "");
	tree.surface->resetBandAt(true, 52, 41);
	for (const char* param : {"x", "y", "bw", "dyn", "mode", "prev"})
		EXPECT_EQ(resetsOf(tree, param), std::vector<int>{1}) << param;
	// The number of bands isn't a value of one band, so a single band's reset leaves it alone.
	EXPECT_EQ(resetsOf(tree, "count"), std::vector<int>{});
	EXPECT_EQ(undoLabelsOf(tree).size(), 6u) << "a step each";
	tree.surface->resetBandAt(false, 80, 80);
	// The sent list wasn't cleared in between, so the single entry is the one from the earlier
	// reset; a second reset would have added to it.
	EXPECT_EQ(resetsOf(tree, "x"), std::vector<int>{1}) << "nothing under the pointer";

	tree.tree->connector->sent.clear();
	// Passing -1 addresses the whole layer: each parameter gets one command for element -1 instead
	// of one per band, and the count is reset too.
	tree.surface->resetPointParams(*tree.record(), -1, -1);
	for (const char* param : {"x", "count"})
		EXPECT_EQ(resetsOf(tree, param), std::vector<int>{-1}) << param;
}

} // namespace
} // namespace ZEM_UNITY_ID
