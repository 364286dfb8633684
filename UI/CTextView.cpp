// CTextView: construction, init, the attribute handlers and what the wrapper asks of its view.
#include "UI/CTextView.h"
#include "UI/CTabGroup.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "UI/CColorSlotTable.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// Colour slots of the colour attributes.
constexpr int kHoverSlot = 0;
constexpr int kSelectSlot = 1;
constexpr int kSelectTextSlot = 2;
// The two numbered text colours are addressed as kTextSlot + 1 and kTextSlot + 2, so slots 4 and 5
// are taken as well and moving this constant moves all three.
constexpr int kTextSlot = 3;

// An unknown or empty name falls through to centred, so a misspelt alignment raises no error.
int alignmentOf(const CString& text)
{
	if (text.equals("left"))
		return CTextWrapper::kAlignLeft;
	if (text.equals("right"))
		return CTextWrapper::kAlignRight;
	if (text.equals("justify"))
		return CTextWrapper::kAlignJustify;
	return CTextWrapper::kAlignCenter;
}

} // namespace

// The draw list first, the wrapper (with its paragraphs, lines and undo states) last before
// the view's own parts.
CTextView::~CTextView()
{
	drawLines.clear();
	zemDelete(wrapper);
	wrapper = nullptr;
}

// ---- Init ----

CErrorChain* CTextView::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	disabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
	separator = getAttrString("separator-char");
	textClipRegion = 1;
	isAcceptEnter = getAttrBool("is-accept-enter");
	isEditOnDoubleClick = getAttrBool("is-editbox-on-dblclick");
	// Double-click editing excludes the single-click forms.
	isEditOnSingleClick = !isEditOnDoubleClick && getAttrBool("is-editbox-on-singleclick");
	// Both flags are read only when double-click editing is off, but they do not exclude each
	// other.
	isEditOnClick = !isEditOnDoubleClick && getAttrBool("is-editbox-on-click");
	isSelectAllOnFocus = getAttrBool("is-select-all-on-focus");
	isVirtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
	isSendSameResult = getAttrBool("do-send-same-result");
	isUpdateWhenFocused = getAttrBool("do-update-when-focused");
	maxParagraphLength = getAttrInt("max-paragraph-length");

	caretRegion = addDrawRegion();
	hoverRegion = addDrawRegion();
	selectedRegion = addDrawRegion();
	for (std::int32_t& region : selectionRegions)
		region = addDrawRegion();

	// Releases a wrapper left by an earlier init before a new one takes its place. The settings
	// below have to be applied to each new wrapper, since nothing is carried over from the old
	// one.
	zemDelete(wrapper);
	wrapper = zemNew<CTextWrapper>(this);
	wrapper->setPassword(getAttrBool("is-password"));
	wrapper->readOnly = getAttrBool("is-read-only");
	wrapper->setAcceptChars(getAttrString("accept-chars"));
	wrapper->setActiveParagraphPrefix(getAttrString("active-paragraph-prefix"));
	wrapper->setAllowNoParagraphs(getAttrBool("allow-no-paragraphs"));
	// The view keeps its own copy of the flag because attrIsTextWrapped compares new values with
	// it; the copy and the wrapper must be set together.
	isWrapped = getAttrBool("is-text-wrapped");
	wrapper->setWrapped(isWrapped);
	wrapper->setMaxTextLength(maxParagraphLength);
	// A borrowed pointer into the wrapper, so it has to be taken again whenever the wrapper is
	// replaced.
	selectionRects = wrapper->highlightRects;

	globalSettings.bind(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
	globalSettings.setRequired(true);
	if (CErrorChain* error = CTabGroup::join(*this, getAttrString("tab-group"), getAttrString("value-list-manual-tag"), tabGroupPath))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The glyph is needed only where paragraphs can be removed; there, a missing image set or
	// glyph makes the whole init fail.
	if (!getAttrBool("is-paragraph-removable"))
		return nullptr;
	return ZEM_PASS_UP_OBJ(loadRemoveGlyph(), getFullName());
}

CErrorChain* CTextView::loadRemoveGlyph()
{
	// Cleared first, so that every error return below leaves no glyph from an earlier load behind.
	removeGlyph = nullptr;
	if (getAttrString("remove-paragraph-image-set").isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
	CImageSetObject* object = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("remove-paragraph-image-set"), object, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A name the set does not hold reads as its first image (the lookup logs it).
	if (object != nullptr && object->imageSet != nullptr)
		removeGlyph = object->imageSet->imageAt(object->imageSet->findRange(getAttrString("remove-paragraph-glyph")));
	if (removeGlyph == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CTextView_init_BadRemoveGlyph Glyph not found");
	return nullptr;
}

CErrorChain* CTextView::dumpViewTree(CObject* object, int level, const CStringList* extraLines)
{
	// The layout is added only when this view is the one asked for, or when no object is named. A
	// request for another object, or one made before init has built the wrapper, goes to the base
	// class with the caller's lines untouched.
	if ((object != nullptr && object != this) || wrapper == nullptr)
		return ZEM_PASS_UP_OBJ(CView::dumpViewTree(object, level, extraLines), getFullName());
	// The caller's list is const, so the layout lines go into a copy, which then replaces it in
	// the base call.
	CStringList lines;
	if (extraLines != nullptr)
		lines = *extraLines;
	wrapper->dumpLayout(lines);
	return ZEM_PASS_UP_OBJ(CView::dumpViewTree(object, level, &lines), getFullName());
}

CErrorChain* CTextView::notifyTextChanged()
{
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("text-changed"), false), getFullName());
}

// ---- Attributes ----

CErrorChain* CTextView::attrFontName(CAttrValue& value)
{
	const CString name = value.getString();
	if (name.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
	if (name.equals(fontName))
		return nullptr;
	// The name is kept even when nothing is found, so that the same path fails only once.
	fontName = name;
	// An object of another type at this path ends in the same error as a missing one, because the
	// cast gives null for both.
	auto* fonts = dynamic_cast<CFontObject*>(findObject(name));
	if (fonts == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CTextView_attrFontName_NoFont Font '%1' not found.", name);
	if (wrapper == nullptr)
		return nullptr;
	if (CErrorChain* error = wrapper->setFontObject(fonts))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Another font changes the measured text, so the compact size is worked out again, and only
	// after the wrapper has taken the font.
	return ZEM_PASS_UP_OBJ(updateCompactSize(), getFullName());
}

CErrorChain* CTextView::attrIsParagraphHoverable(CAttrValue& value)
{
	if (wrapper != nullptr)
		wrapper->paragraphsHoverable = value.getBool();
	return nullptr;
}

CErrorChain* CTextView::attrIsParagraphSelectable(CAttrValue& value)
{
	if (wrapper != nullptr)
		wrapper->paragraphsSelectable = value.getBool();
	return nullptr;
}

CErrorChain* CTextView::attrIsTextWrapped(CAttrValue& value)
{
	const bool wrapped = value.getBool();
	if (wrapped == isWrapped || wrapper == nullptr)
		return nullptr;
	// The member must change before updateOverflowElision runs, since that reads isWrapped to
	// decide whether long lines are cut.
	isWrapped = wrapped;
	wrapper->setWrapped(wrapped);
	updateOverflowElision();
	return nullptr;
}

// Works from the current state of three things: the wrapper's read-only flag, the wrap flag and
// the presence of a horizontal scroll bar. It has to be called again when one of them changes.
// Read-only, unwrapped text without the bar is elided; adding the bar or turning wrapping on
// switches that off. The child lookup comes last, so it is skipped when a flag already rules
// elision out.
void CTextView::updateOverflowElision()
{
	if (wrapper != nullptr)
		wrapper->setOverflowElided(wrapper->readOnly && !isWrapped && findObject(CString(".scroller-h")) == nullptr);
}

CErrorChain* CTextView::attrLineHeightModifier(CAttrValue& value)
{
	if (wrapper != nullptr)
		wrapper->setLineHeightModifier(value.getDouble());
	return nullptr;
}

CErrorChain* CTextView::attrMaxTextHeight(CAttrValue& value)
{
	// Only the limit is stored here; the view's height follows in the area update requested below.
	// Without an area yet, the stored value simply waits for a later update.
	maxTextHeight = value.getDouble();
	if (viewArea() != nullptr)
		viewArea()->requestAreaUpdate();
	return nullptr;
}

CErrorChain* CTextView::attrParagraphHoverColor(CAttrValue& value)
{
	applyColorSlot(kHoverSlot, value.getString(), true);
	return nullptr;
}

CErrorChain* CTextView::attrParagraphSelectColor(CAttrValue& value)
{
	applyColorSlot(kSelectSlot, value.getString(), true);
	return nullptr;
}

CErrorChain* CTextView::attrParagraphSelectTextColor(CAttrValue& value)
{
	applyColorSlot(kSelectTextSlot, value.getString(), true);
	return nullptr;
}

CErrorChain* CTextView::attrParagraphSpacing(CAttrValue& value)
{
	if (wrapper != nullptr)
		wrapper->setParagraphSpacing(value.getDouble());
	return nullptr;
}

CErrorChain* CTextView::attrTextAlignment(CAttrValue& value)
{
	// Compares the mapped value rather than the text, so going from "center" to an unknown name
	// counts as no change and causes no repaint.
	const int alignment = alignmentOf(value.getString());
	if (wrapper == nullptr || alignment == wrapper->getAlignment())
		return nullptr;
	wrapper->setAlignment(alignment);
	invalidate();
	return nullptr;
}

CErrorChain* CTextView::attrTextAlignmentV(CAttrValue& value)
{
	// Only "top" selects top alignment; every other text, the empty one included, turns it off.
	const bool top = value.getString().equals("top");
	if (wrapper == nullptr || top == wrapper->isTopAligned())
		return nullptr;
	wrapper->setTopAligned(top);
	invalidate();
	return nullptr;
}

CErrorChain* CTextView::attrTextColor(CAttrValue& value)
{
	applyColorSlot(kTextSlot, value.getString(), true);
	return nullptr;
}

CErrorChain* CTextView::attrTextColor1(CAttrValue& value)
{
	applyColorSlot(kTextSlot + 1, value.getString(), true);
	return nullptr;
}

CErrorChain* CTextView::attrTextColor2(CAttrValue& value)
{
	applyColorSlot(kTextSlot + 2, value.getString(), true);
	return nullptr;
}

// Shared end of all the colour attributes. It stores the name, not a colour: the slots are
// resolved when drawing is prepared, which is why a repaint is enough to show the change. Without
// a slot table the name is dropped.
void CTextView::applyColorSlot(int slot, const CString& name, bool repaint)
{
	if (colorSlots == nullptr)
		return;
	colorSlots->setSlotName(slot, name);
	if (repaint)
		invalidate();
}

// ---- What the wrapper asks of its view ----

void CTextView::repaintTextRect(const CAreaRect& rect)
{
	// The regions are brought in line with the wrapper's state before the rectangle is
	// invalidated, so that the repaint does not work with the old places of the caret, hover and
	// selection.
	updateDrawRegions();
	invalidateRect(rect.x, rect.y, rect.width, rect.height);
}

// Only asks for an area update instead of resizing on the spot, so the wrapper can call it while
// its text is changing; a view without an area ignores the request.
void CTextView::queueTextAreaUpdate()
{
	if (viewArea() != nullptr)
		viewArea()->requestAreaUpdate();
}

} // namespace zem
