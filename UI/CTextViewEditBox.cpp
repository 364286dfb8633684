// CTextView: the temporary edit box that renames one paragraph in place.
#include "UI/CTextView.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

#include <cstdio>
#include <cstdlib>

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// The edit box lies this far above the view it edits.
constexpr std::int32_t kEditBoxZOffset = 10000;

void boxText(CAttrMap& map, const char* name, const CString& text)
{
	map.findOrInsertCStr(name)->value.setFromString(text);
}

void boxInt(CAttrMap& map, const char* name, std::int32_t value)
{
	map.findOrInsertCStr(name)->value.setInt(value);
}

// Exactly four decimals, from the value in ten-thousandths rounded half away from zero, so
// that the same place always gives the same text.
CString borderNumber(double value)
{
	const long long units = static_cast<long long>(roundHalfAway(value * 10000.0));
	const unsigned long long magnitude = static_cast<unsigned long long>(std::llabs(units));
	char text[48];
	std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
	return CString(text);
}

} // namespace

// ---- Request ----

CErrorChain* CTextView::editParagraph(std::int32_t index, bool askRename)
{
	const CString renameEvent = getAttrString("editbox-can-rename-event");
	if (askRename && !renameEvent.isEmpty())
	{
		// The target calls back without the question when it allows renaming.
		CObject* target = findObject(getAttrString("editbox-can-rename-target"));
		if (target == nullptr)
			return nullptr;
		return ZEM_PASS_UP_OBJ(target->runEvent(renameEvent), getFullName());
	}
	pendingEditParagraph = index;
	isEditBoxPending = true;
	if (viewArea() != nullptr)
		viewArea()->requestAreaUpdate();
	return nullptr;
}

// The first tick of the delay a click on the selected paragraph started.
CErrorChain* CTextView::onEditboxTimer()
{
	// Inside its own tick the timer cannot go: it is kept, silent, until the next click
	// releases it. A bridged release would go by its name and could take a newer timer.
	if (editBoxTimer != nullptr)
		unlistenObject(editBoxTimer->getFullName(), CString("tick"));
	spentEditBoxTimer = editBoxTimer;
	editBoxTimer = nullptr;
	return ZEM_PASS_UP_OBJ(editParagraph(-1, true), getFullName());
}

void CTextView::stopEditBoxTimer()
{
	if (spentEditBoxTimer != nullptr)
	{
		spentEditBoxTimer->release();
		spentEditBoxTimer = nullptr;
	}
	if (editBoxTimer == nullptr)
		return;
	unlistenObject(editBoxTimer->getFullName(), CString("tick"));
	editBoxTimer->release();
	editBoxTimer = nullptr;
}

// ---- Creation ----

CErrorChain* CTextView::createEditBox()
{
	closeEditBox();
	if (wrapper == nullptr)
		return nullptr;
	// A closed box leaves when the event bridge releases it, by its name: a new box of that
	// name before then would be released in its place. It opens at a later layout pass.
	if (findObject(CString(".temp-editbox")) != nullptr)
	{
		isEditBoxPending = true;
		queueTextAreaUpdate();
		return nullptr;
	}
	const std::int32_t index = pendingEditParagraph < 0 ? wrapper->selectedParagraph : pendingEditParagraph;
	// A row that came from the text source just now is laid out before the box is placed on it.
	wrapper->updateLayout();
	scrollParagraph = index;
	if (CErrorChain* error = scrollToParagraph(0.0))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The scroll applies now, so that the box lands where the row is shown.
	if (CErrorChain* error = updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	editedParagraph = index;
	CAttrMap params;
	buildEditBoxParams(index, params);
	CObject* box = nullptr;
	if (CErrorChain* error = createChild(box, getAttrString("editbox-popup-tag"), CString("temp-editbox"), true, &params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	editBoxPath = box->getFullName();
	const CString readout = editBoxPath + CString(".readout");
	listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
	if (CErrorChain* error = changeKeyFocus(readout, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	wrapper->setPointerPosition(false, -1.0, -1.0);
	invalidate();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("editbox-shown"), false), getFullName());
}

void CTextView::buildEditBoxParams(std::int32_t index, CAttrMap& params)
{
	const CString fullName = getFullName();
	boxText(params, "accept-chars", getAttrString("accept-chars"));
	const CString keyboard = getAttrString("virtual-keyboard-tag");
	boxText(params, "virtual-keyboard-tag", keyboard.isEmpty() ? CString("ui:virtual-keyboard") : keyboard);
	boxInt(params, "max-paragraph-length", maxParagraphLength);
	boxInt(params, "paragraph-index", index);
	// An empty placement would be an invalid one: the template's own stays.
	if (const CString placement = getAttrString("editbox-placement"); !placement.isEmpty())
		boxText(params, "placement", placement);
	boxText(params, "placement-match", fullName);
	if (const CString placement = getAttrString("editbox-readout-placement"); !placement.isEmpty())
		boxText(params, "readout-placement", placement);
	boxText(params, "readout-placement-match", fullName);
	boxText(params, "tab-group", getAttrString("tab-group"));
	const CString alignment = getAttrString("editbox-text-alignment");
	boxText(params, "text-alignment", alignment.equals("inherit") ? getAttrString("text-alignment") : alignment);
	const CString alignmentV = getAttrString("editbox-text-alignment-v");
	boxText(params, "text-alignment-v", alignmentV.equals("inherit") ? getAttrString("text-alignment-v") : alignmentV);
	boxText(params, "temp-editbox-owner", fullName);
	const bool exists = index >= 0 && index < wrapper->getParagraphCount();
	boxText(params, "title", exists ? wrapper->getParagraph(index).text : CString());
	boxInt(params, "z-index", zOrder() + kEditBoxZOffset);
	const bool isFull = getAttrBool("is-editbox-full");
	boxText(params, "width", CString(isFull ? "100%" : "compact"));
	boxText(params, "height", CString(isFull ? "100%" : "compact"));
	if (isFull)
		return;
	// In layout units, as every border is written.
	const double scale = textWindowScale() > 0.0 ? textWindowScale() : 1.0;
	const double left = viewArea() != nullptr ? viewArea()->value(CViewArea::InnerBorderLeft) / scale : 0.0;
	// The row's top as shown: the text lies above the visible part by the scroll.
	const double scrolled = viewArea() != nullptr ? viewArea()->totalRect().y - viewArea()->clipRect().y : 0.0;
	const double top = exists ? (wrapper->getParagraph(index).startY + scrolled) / scale : 0.0;
	boxText(params, "outer-border", CString("L") + borderNumber(left) + CString(" T") + borderNumber(top));
}

// ---- Commit or cancel ----

CErrorChain* CTextView::onEditboxTextChanged(CAttrMap& params)
{
	// The release that may follow the blur must not start the delay again.
	isClickEditSuppressed = true;
	closeEditBox();
	CAttrValue* cancelled = params.findValueCStr("is-cancelled");
	if ((cancelled != nullptr && cancelled->getBool()) || wrapper == nullptr)
		return nullptr;
	CAttrValue* textValue = params.findValueCStr("text");
	CString text = textValue != nullptr ? textValue->getString() : CString();
	if (text.isEmpty())
		text = getAttrString("editbox-empty-value");
	CAttrValue* indexValue = params.findValueCStr("paragraph-index");
	const std::int32_t index = isEditOnDoubleClick || isEditOnSingleClick ? 0 : (indexValue != nullptr ? indexValue->getInt() : 0);
	// The list may have changed while the box was open: a paragraph that is gone takes nothing.
	if (index < 0 || index >= wrapper->getParagraphCount())
		return nullptr;
	if (wrapper->getParagraph(index).text.equals(text))
		return nullptr;
	wrapper->setParagraphText(index, text);
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = notifyTextChanged())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	if (CErrorChain* error = notifyUpdateScroller())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap event;
	boxInt(event, "paragraph-index", index);
	return ZEM_PASS_UP_OBJ(raiseEventParams(CString("paragraph-text-changed"), event, false), getFullName());
}

// ---- Closing ----

void CTextView::closeEditBox()
{
	if (CObject* box = editBoxPath.isEmpty() ? nullptr : findObject(editBoxPath))
	{
		unlistenObject(editBoxPath + CString(".readout"), CString("editbox-text-changed"));
		box->releaseBridged();
	}
	editBoxPath = CString();
	editedParagraph = -1;
	invalidate();
	CErrorChain::logAndRelease(raiseEvent(CString("editbox-hidden"), false));
}

} // namespace zem
