// CTextView: the pointer. Hover over paragraphs, presses and releases (caret, selection, the
// delayed edit box, menu choices), the remove glyph, the wheel and the automatic click.
#include "UI/CTextView.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>

namespace zem {

// Turns pointer events into hover, selection, menu choices and edits. A press only prepares: it
// places the caret or marks the remove glyph as pressed, and the release then removes the value,
// delivers a changed selection or starts the delayed edit box. The flags isButtonDown,
// isRemoveGlyphPressed and isClickEditSuppressed carry the press over to the release. Positions
// arrive relative to the view and are shifted by the area's total rectangle only for the glyph.
// The wheel and the automatic click reuse the same hover and selection calls of the wrapper.
ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// How far outside its image the remove glyph still takes the pointer, times the window scale.
constexpr double kRemoveGlyphTolerance = 4.0;

// A missing parameter reads as 0.0, which is also a valid position at the view's edge.
double pointerParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getDouble() : 0.0;
}

bool pointerFlag(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

} // namespace

// ---- Enter and exit ----

CErrorChain* CTextView::onMouseEnter()
{
	if (CErrorChain* error = setState(CString("hover"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-enter")), getFullName());
}

CErrorChain* CTextView::onMouseExit()
{
	if (CErrorChain* error = unsetState(CString("hover"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = runCommand(CString("mouse-exit")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Moved to -1, -1, outside the text, only after the command has run, so the command still
	// finds the last hovered paragraph.
	if (wrapper != nullptr)
		wrapper->setPointerPosition(false, -1.0, -1.0);
	return nullptr;
}

CErrorChain* CTextView::onMouseTopExit()
{
	if (wrapper != nullptr)
		wrapper->setPointerPosition(false, -1.0, -1.0);
	return nullptr;
}

// ---- Move ----

CErrorChain* CTextView::onMouseMove(CAttrMap& params)
{
	// A real move outdates the position that removeHoveredParagraph stored.
	pendingPointerX = 0.0;
	pendingPointerY = 0.0;
	const double x = pointerParam(params, "x");
	const double y = pointerParam(params, "y");
	if (wrapper != nullptr)
	{
		const int hovered = wrapper->hoveredParagraph;
		// Needs both a press that this view took and the button still held now, so a drag begun
		// elsewhere does not count as one here.
		wrapper->setPointerPosition(isButtonDown && pointerFlag(params, "is-button-l"), x, y);
		// The renderer's automatic click waits for the pointer to rest on one item.
		if (wrapper->hoveredParagraph != hovered)
			if (CWindowRenderer* window = getWindowRenderer())
				if (CErrorChain* error = window->runEvent(CString("reset-auto-click")))
					return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	updateRemoveGlyphHover(x, y);
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-move"), params), getFullName());
}

void CTextView::updateRemoveGlyphHover(double x, double y)
{
	if (removeGlyph == nullptr || wrapper == nullptr || viewArea() == nullptr)
	{
		// Both flags go together, or a later release could act on a glyph that is no longer there.
		isOverRemoveGlyph = false;
		isRemoveGlyphPressed = false;
		return;
	}
	layoutRemoveGlyph(false);
	const CAreaRect& total = viewArea()->totalRect();
	// The glyph's rectangle includes the area's origin, so the view-relative pointer is shifted
	// before the comparison.
	const double px = roundHalfAway(x + total.x);
	const double py = roundHalfAway(y + total.y);
	const double tolerance = roundHalfAway(kRemoveGlyphTolerance * textWindowScale());
	const CIntRect& glyph = removeGlyphRect;
	// The far edges are exclusive. At scale 1.5 the tolerance is 6, so a glyph at x 100 with width
	// 16 takes x from 94 up to, but not including, 122. The width test keeps the tolerance from
	// giving an empty glyph a target of its own.
	const bool over = glyph.width > 0 && px >= glyph.x - tolerance && px < glyph.x + glyph.width + tolerance &&
		py >= glyph.y - tolerance && py < glyph.y + glyph.height + tolerance;
	if (over == isOverRemoveGlyph)
		return;
	isOverRemoveGlyph = over;
	wrapper->invalidateParagraph(wrapper->hoveredParagraph);
}

bool CTextView::isRemoveGlyphUsable()
{
	// The glyph removes the value its paragraph shows: only where each paragraph is one value
	// of the list, and not on the stand-in paragraph of an empty list.
	if (removeGlyph == nullptr || isNoItems)
		return false;
	return valueListSource.get() == nullptr || getAttrInt("text-source-single-value") < 0;
}

// ---- Press ----

CErrorChain* CTextView::onMousePress(CAttrMap& params)
{
	const double x = pointerParam(params, "x");
	const double y = pointerParam(params, "y");
	// The press may be somewhere the last move did not report, so the glyph state is worked out
	// again here.
	updateRemoveGlyphHover(x, y);
	bool isDouble = pointerFlag(params, "is-double-click");
	// On the glyph or an unavailable paragraph a double click counts as a plain one. The parameter
	// is changed along with the local flag, so the "mouse-press" command sees the same answer.
	if (isDouble && (isOverRemoveGlyph || (wrapper != nullptr && wrapper->isUnavailableAt(y))))
	{
		isDouble = false;
		params.findOrInsertCStr("is-double-click")->value.setInt(0);
	}
	isButtonDown = true;
	// Returns before pressAt and the command, so pressing the glyph leaves the selection alone.
	// The removal waits for the release.
	if (isOverRemoveGlyph)
	{
		isRemoveGlyphPressed = true;
		if (wrapper != nullptr)
			wrapper->invalidateParagraph(wrapper->hoveredParagraph);
		return nullptr;
	}
	if (wrapper == nullptr)
		return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-press"), params), getFullName());
	if (wrapper->readOnly)
		if (CErrorChain* error = pressReadOnly(isDouble, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	wrapper->pressAt(isDouble, x, y);
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-press"), params), getFullName());
}

CErrorChain* CTextView::pressReadOnly(bool isDouble, double y)
{
	// The single-click edit is tried first; a double click falls through to the checks below.
	if (isEditOnSingleClick && !isDouble)
		return ZEM_PASS_UP_OBJ(editParagraph(0, true), getFullName());
	if (!isDouble || wrapper->isUnavailableAt(y))
		return nullptr;
	if (isEditOnDoubleClick)
		return ZEM_PASS_UP_OBJ(editParagraph(0, true), getFullName());
	// The release of this double click must not start the edit box timer; onMouseRelease uses the
	// flag up.
	isClickEditSuppressed = true;
	if (wrapper->selectedParagraph < 0)
		return nullptr;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("paragraph-dbl-clicked"), false), getFullName());
}

// ---- Release ----

CErrorChain* CTextView::onMouseRelease(CAttrMap& params)
{
	// Cleared ahead of the early returns, or later moves would still count as dragging.
	isButtonDown = false;
	const double x = pointerParam(params, "x");
	const double y = pointerParam(params, "y");
	// Below the text or on an unavailable paragraph a release means nothing.
	if (wrapper == nullptr || wrapper->isUnavailableAt(y))
		return nullptr;
	if (isRemoveGlyphPressed)
	{
		isRemoveGlyphPressed = false;
		return ZEM_PASS_UP_OBJ(removeHoveredParagraph(x, y), getFullName());
	}
	const int before = wrapper->selectedParagraph;
	wrapper->selectParagraphAt(x, y);
	const int after = wrapper->selectedParagraph;
	const int hovered = wrapper->hoveredParagraph;
	// True only for a click on the paragraph that was already selected: 2 before and 2 after
	// qualifies, 1 before and 2 after is a new choice. It is settled before the events below,
	// whose handlers may change the selection.
	const bool onSelection = after == before && after >= 0 && hovered >= 0 && hovered < wrapper->getParagraphCount() &&
		!wrapper->getParagraph(hovered).unavailable;
	if (after != before || isSendSameResult)
	{
		// Listeners hear of the new selection before its result goes to the target.
		if (CErrorChain* error = raiseEvent(CString("selected-paragraph-changed"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = deliverSelection())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (onSelection && getAttrBool("is-selected-paragraph-click-cancels"))
	{
		// A menu item with a sub-list keeps the menu open; any other closes it.
		CDynList* list = dynListSource.get();
		if (list == nullptr || list->getChildList(dynListId, after) < 0)
			if (CErrorChain* error = runEvent(CString("close-window")))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// The wait starts afresh with each release that gets this far; the old timer goes before
	// another is created.
	stopEditBoxTimer();
	if (isClickEditSuppressed)
		isClickEditSuppressed = false;
	else if (onSelection && isEditOnClick)
		if (CErrorChain* error = startEditBoxTimer())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release"), params), getFullName());
}

CErrorChain* CTextView::startEditBoxTimer()
{
	CAttrMap attrs;
	attrs.findOrInsertCStr("interval")->value.setDouble(getAttrDouble("paragraph-click-edit-delay"));
	CObject* timer = nullptr;
	if (CErrorChain* error = createChild(timer, getAttrString("interval-timer-tag"), CString("editbox-timer"), false, &attrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	editBoxTimer = timer;
	listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
	return nullptr;
}

CErrorChain* CTextView::removeHoveredParagraph(double x, double y)
{
	// Relies on the caller having checked the wrapper. The pointer position serves only the last
	// step.
	CValueList* list = valueListSource.get();
	const int index = wrapper->hoveredParagraph;
	if (list == nullptr || index < 0)
		return nullptr;
	const CViewArea* area = viewArea();
	const bool scrolls = area != nullptr && area->isScrollable();
	double width = 0.0;
	double height = 0.0;
	wrapper->getTextSize(width, height);
	// "offset-y" is a fraction of the text height, so it is turned into pixels while the old
	// height is known. With 1000 pixels of text, 0.5 is 500 pixels; after a 20 pixel paragraph
	// goes, 500 / 980 gives about 0.51.
	const double scrolledPixels = (scrolls ? getAttrDouble("offset-y") : 0.0) * height;

	CStringList values = list->getValues();
	if (index < values.count())
	{
		values.removeAt(index);
		const int selected = wrapper->selectedParagraph;
		// The selection stays on its value: with 3 selected, removing 1 makes it 2, and removing 3
		// itself leaves none.
		if (selected == index)
			wrapper->setSelectedParagraph(-1);
		else if (selected > index)
			wrapper->setSelectedParagraph(selected - 1);
	}
	// Done before setValues, so that an update from the list finds the remaining paragraphs
	// already matching and need not set their texts again.
	wrapper->removeParagraph(index);
	wrapper->hoveredParagraph = -1;
	if (CErrorChain* error = list->setValues(values))
		return ZEM_PASS_UP_OBJ(error, getFullName());

	// The same text stays at the top, as far as the shorter text allows.
	wrapper->getTextSize(width, height);
	const double visible = scrolls ? area->value(CViewArea::RatioY) : 1.0;
	const double offset = height > 0.0 ? scrolledPixels / height : 0.0;
	// The largest offset is what the visible part leaves over: with 0.4 visible, at most 0.6.
	if (CErrorChain* error = setAttrDouble(CString("offset-y"), std::clamp(offset, 0.0, std::max(0.0, 1.0 - visible)), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = notifyUpdateScroller())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (area != nullptr)
	{
		// Kept with the area's origin added, until the next move clears it.
		pendingPointerX = x + area->totalRect().x;
		pendingPointerY = y + area->totalRect().y;
	}
	return nullptr;
}

CErrorChain* CTextView::onMouseReleaseR(CAttrMap& params)
{
	// Takes the whole release path, including the "mouse-release" command, before the right
	// button's own command.
	if (getAttrBool("is-right-click-selects"))
		if (CErrorChain* error = onMouseRelease(params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release-r"), params), getFullName());
}

// ---- Wheel ----

CErrorChain* CTextView::onMouseWheel(CAttrMap& params)
{
	// Turning the wheel ends an edit, also in a view that does not scroll.
	setFocusHoldOff(0.0);
	if (CErrorChain* error = releaseKeyFocus())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isScrollable() || getInitState() < 3)
		return nullptr;
	if (CView* bar = findVerticalScrollBar())
		if (CErrorChain* error = bar->runEvent(CString("mouse-wheel"), params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// The scrolled positions must be laid out before the hover is looked up again.
	if (CErrorChain* error = updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	double x = -1.0;
	double y = -1.0;
	// The hover follows the text that scrolled under the pointer.
	if (wrapper != nullptr && viewArea() != nullptr && getMousePos(x, y, false, true) && x >= 0.0 && y >= 0.0)
		wrapper->setPointerPosition(false, x, y);
	return nullptr;
}

// ---- Automatic click ----

CErrorChain* CTextView::onAutoClick(CAttrMap& params)
{
	if (wrapper == nullptr)
		return nullptr;
	const int before = wrapper->selectedParagraph;
	wrapper->selectParagraphAt(pointerParam(params, "x"), pointerParam(params, "y"));
	// Resting on the selected item changes nothing, so its open sub-list is not closed and
	// reopened.
	if (wrapper->selectedParagraph == before)
		return nullptr;
	// A resting pointer opens sub-lists only: a choice needs a real click.
	bool opened = false;
	// openPopupList closes the previous sub-list first, so resting on an item without one still
	// closes the other's.
	return ZEM_PASS_UP_OBJ(openPopupList(wrapper->selectedParagraph, opened), getFullName());
}

} // namespace zem
