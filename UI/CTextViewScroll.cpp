// CTextView: the compact size the text asks for, and the scroll state that follows the text.
#include "UI/CTextView.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// A view that shows this much of its content shows all of it: no scrolling for a rounding.
constexpr double kFullRatio = 0.99;
// Room for the caret after the last character of an editable text, window pixels.
constexpr double kCaretRoom = 2.0;

double visibleRatio(double visible, double content)
{
	const double ratio = content > 1.0 ? std::clamp(visible / content, 0.0, 1.0) : 1.0;
	return ratio > kFullRatio ? 1.0 : ratio;
}

} // namespace

CErrorChain* CTextView::updateCompactSize()
{
	if (wrapper == nullptr)
		return nullptr;
	double width = 0.0;
	double height = 0.0;
	wrapper->getTextSize(width, height);
	const double scale = textWindowScale();
	if (!isWrapped)
	{
		// What the whole text needs, also where a line is cut for want of room now.
		width = wrapper->getNaturalTextWidth();
		if (!wrapper->readOnly)
			width += kCaretRoom;
		if (CErrorChain* error = setAttrDouble(CString("compact-width"), width / scale, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CErrorChain* error = setAttrDouble(CString("compact-height"), std::ceil(height) / scale, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateScroll())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	wrapper->refreshCaret();
	if (getCurrentTime() < scrollDeadline)
		return ZEM_PASS_UP_OBJ(scrollToParagraph(1.0), getFullName());
	return nullptr;
}

double CTextView::visibleHeight() const
{
	return viewArea() != nullptr ? viewArea()->clipRect().height : 0.0;
}

CErrorChain* CTextView::updateScroll()
{
	const CViewArea* area = viewArea();
	if (!isScrollable() || area == nullptr || wrapper == nullptr || visibleHeight() < 1.0)
		return nullptr;
	double width = 0.0;
	double height = 0.0;
	wrapper->getTextSize(width, height);
	const double contentWidth =
		roundHalfAway(width + area->value(CViewArea::InnerBorderLeft) + area->value(CViewArea::InnerBorderRight));
	const double contentHeight =
		roundHalfAway(height + area->value(CViewArea::InnerBorderTop) + area->value(CViewArea::InnerBorderBottom));
	struct CAxis
	{
		double ratio;
		const char* offsetName;
		const char* ratioName;
	};
	const CAxis axes[2] = {{visibleRatio(area->clipRect().width, contentWidth), "offset-x", "ratio-x"},
		{visibleRatio(visibleHeight(), contentHeight), "offset-y", "ratio-y"}};
	for (const CAxis& axis : axes)
	{
		// A view scrolled further than its shorter text allows comes back to the end.
		if (getAttrDouble(axis.offsetName) > 1.0 - axis.ratio)
			if (CErrorChain* error = setAttrDouble(CString(axis.offsetName), 1.0 - axis.ratio, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = setAttrDouble(CString(axis.ratioName), axis.ratio, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CView* bar = findVerticalScrollBar())
	{
		// One text line as a fraction of the visible height.
		const double scale = textWindowScale();
		const double line = 2.0 * roundHalfAway(wrapper->getLineHeightModifier() * 0.5 * scale) +
			std::ceil(wrapper->getAscent() + wrapper->getDescent());
		if (CErrorChain* error = bar->setAttrDouble(CString("scroll-step-size"), line / visibleHeight(), true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(notifyUpdateScroller(), getFullName());
}

CErrorChain* CTextView::scrollToParagraph(double mode)
{
	const CViewArea* area = viewArea();
	if (scrollParagraph < 0 || area == nullptr || wrapper == nullptr || visibleHeight() < 1.0)
		return nullptr;
	const double ratio = area->isScrollable() ? area->value(CViewArea::RatioY) : 1.0;
	if (scrollParagraph >= wrapper->getParagraphCount())
		return ZEM_PASS_UP_OBJ(setScrollOffset(1.0 - ratio), getFullName());
	const double top = wrapper->getParagraph(scrollParagraph).startY;
	// The top paragraph, or one not laid out yet, needs no scrolling to be seen.
	if (mode != 0.0 && top <= 1.0)
		return nullptr;
	double width = 0.0;
	double textHeight = 0.0;
	wrapper->getTextSize(width, textHeight);
	// Without a font the text has no height to scroll through.
	if (textHeight < 1.0)
		return nullptr;
	// The last paragraph ends with the text.
	const bool isLast = scrollParagraph + 1 >= wrapper->getParagraphCount();
	const double next = isLast ? textHeight : wrapper->getParagraph(scrollParagraph + 1).startY;
	const double end = next < 1.0 ? top : next;
	const double offset = ((top + end) * 0.5 - visibleHeight() * 0.5) / textHeight;
	return ZEM_PASS_UP_OBJ(setScrollOffset(std::clamp(offset, 0.0, std::max(0.0, 1.0 - ratio))), getFullName());
}

CErrorChain* CTextView::setScrollOffset(double offset)
{
	if (CErrorChain* error = setAttrDouble(CString("offset-y"), offset, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(notifyUpdateScroller(), getFullName());
}

} // namespace zem
