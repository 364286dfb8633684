/*
 * Checks where knob labels put their captions: on an arc of radius 38.5 around the knob centre,
 * covering 0.7 of a turn and open at the bottom. CLabelsWindow builds a small window, setValues
 * fills the manual list and settles the layout, and offsetOf then measures a caption against the
 * knob centre. A failed load leaves the view pointers null, so the tests that build a window
 * assert an empty window.error before they use the labels.
 */
#include "UI/Controls/CKnobLabels.h"

#include "Core/CStringList.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A 74 × 74 knob place at (40, 30) with its centre at 0.5/0.4527, and knob labels 120 × 110 placed
// over it (outer borders -23, -18) with a manual list ".scale" and captions in the test font.
struct CLabelsWindow
{
	explicit CLabelsWindow(bool smallCircles = false)
		: window("<template name='test:label'><ui:caption placement='overlay' width='compact' height='compact' "
				 "font-name='shared::font.test' title=''/></template>"
				 "<ui:view name='knob' center-x='0.5' center-y='0.4527027027027027'>"
				 "<ui:knob-labels name='labels' placement='overlay' width='120' height='110' label-radius='38.5' "
				 "label-tag='test:label' use-small-circles='" +
					 std::string(smallCircles ? "1" : "0") +
					 "'><ui:value-list-manual name='scale'/></ui:knob-labels></ui:view>",
			  300, 200)
	{
		if (!window.error.empty())
			return;
		knob = window.view<CView>("knob");
		labels = window.view<CKnobLabels>("knob.labels");
		zem_test::placeView(knob, 40, 30, 74, 74);
		zem_test::placeView(labels, -23, -18, 120, 110);
		window.settle();
	}
	std::string setValues(std::vector<const char*> values)
	{
		CStringList texts;
		for (const char* value : values)
			texts.add(CString(value));
		auto* list = dynamic_cast<CValueList*>(labels->findChild(CString("scale")));
		std::string failed = zem_test::takeText(list->setValues(texts));
		window.settle();
		return failed;
	}
	// The caption's centre relative to the knob centre, in pixels.
	void offsetOf(int i, double& dx, double& dy) const
	{
		// Needs a caption at index i; with small circles some entries are null.
		CCaption* caption = labels->getLabels()[i];
		double w = 0.0, h = 0.0;
		caption->measureText(w, h, true);
		const CAreaRect& r = caption->lastTotalRect;
		// The rectangle is in window pixels, so the knob's own position (40, 30) is taken off
		// together with its centre (37, 33.5), where 33.5 is 0.4527027 × 74.
		dx = r.x + w / 2.0 - (40.0 + 37.0);
		dy = r.y + h / 2.0 - (30.0 + 33.5);
	}

	zem_test::CFrameTestWindow window;
	CView* knob = nullptr;
	CKnobLabels* labels = nullptr;
};

TEST(CKnobLabels, TwoRoundingsReachWholePixels)
{
	// 37.498 lies below the half, so a single rounding would give 37; 38 needs a first rounding
	// that lifts it to 37.5. The -2.5 case fixes halves as going away from zero.
	EXPECT_EQ(38.0, CKnobLabels::roundTwice(37.498));
	EXPECT_EQ(-3.0, CKnobLabels::roundTwice(-2.5));
	EXPECT_EQ(37.0, CKnobLabels::roundTwice(37.49));
}

TEST(CKnobLabels, SevenValuesSpanTheArcOverTheTop)
{
	CLabelsWindow w;
	ASSERT_EQ("", w.window.error);
	ASSERT_EQ("", w.setValues({"-60", "-48", "-36", "-24", "-12", "0", "12"}));
	ASSERT_EQ(7, w.labels->getLabels().count());
	for (int i = 0; i < 7; ++i)
	{
		// The first value gives 0.15 of a turn less a quarter, -36 degrees, hence the offset
		// (-31.147, 22.630) checked below; the middle one gives 90 degrees, straight up.
		const double theta = (i / 6.0 * 0.7 + 0.15) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
		double dx = 0.0, dy = 0.0;
		w.offsetOf(i, dx, dy);
		// Whole-pixel placement of the caption's corner: within a pixel of the exact centre.
		EXPECT_NEAR(-38.5 * std::cos(theta), dx, 1.0) << i;
		EXPECT_NEAR(-38.5 * std::sin(theta), dy, 1.0) << i;
	}
	double dx = 0.0, dy = 0.0;
	w.offsetOf(0, dx, dy);
	EXPECT_NEAR(-31.147, dx, 1.0);
	EXPECT_NEAR(22.630, dy, 1.0);
	w.offsetOf(3, dx, dy);
	EXPECT_NEAR(0.0, dx, 1.0) << "the middle value straight above";

	// Seven to five: the last two captions go, the others stay with new titles.
	CCaption* kept = w.labels->getLabels()[0];
	CCaption* dropped = w.labels->getLabels()[6];
	EXPECT_FALSE(dropped->getAttrBool("is-hidden"));
	ASSERT_EQ("", w.setValues({"a", "b", "c", "d", "e"}));
	ASSERT_EQ(5, w.labels->getLabels().count());
	EXPECT_EQ(kept, w.labels->getLabels()[0]);
	EXPECT_EQ("a", zem_test::text(kept->getAttrString("title")));
}

TEST(CKnobLabels, OneValueStandsStraightAbove)
{
	CLabelsWindow w;
	ASSERT_EQ("", w.window.error);
	// With a single value, i / (count - 1) would be 0 / 0; the expected place is the middle of the
	// arc, (0, -38.5).
	ASSERT_EQ("", w.setValues({"0"}));
	double dx = 0.0, dy = 0.0;
	w.offsetOf(0, dx, dy);
	EXPECT_NEAR(0.0, dx, 1.0);
	EXPECT_NEAR(-38.5, dy, 1.0);
}

TEST(CKnobLabels, SmallCirclesKeepEveryThirdCaption)
{
	CLabelsWindow w(true);
	ASSERT_EQ("", w.window.error);
	ASSERT_EQ("", w.setValues({"1", "2", "3", "4", "5", "6", "7"}));
	// The array keeps one entry per value, so indexes still match the list: 0, 3 and 6 hold
	// captions and the others are null.
	const CArray<CCaption*>& labels = w.labels->getLabels();
	ASSERT_EQ(7, labels.count());
	for (int i = 0; i < 7; ++i)
		EXPECT_EQ(i % 3 == 0, labels[i] != nullptr) << i;
}

} // namespace
} // namespace ZEM_UNITY_ID
