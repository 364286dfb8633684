#pragma once

#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CIntRect.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextDrawLine.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/CView.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListTarget.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace zem {

class CColor;
class CImage;
class CImageLayer;
class CTextLine;
class CTextParagraph;
class CTextWrapper;
struct CImageBlit;
struct CTextGlyph;

// The view that shows text: captions, the status line, multi-line texts and list entries. Its
// CTextWrapper holds the paragraphs and lays them out with the view's font at the window
// scale; the view sets the wrapper up from its attributes and its area, reports the text's
// size as its compact size, keeps its scroll state in step with the text, and draws the
// wrapper's lines with its colour slots: 0 "paragraph-hover-color", 1 "paragraph-select-color",
// 2 "paragraph-select-text-color", 3 "text-color", 4 "text-color1", 5 "text-color2" (names
// relative to the view's "color", as every colour slot).
//
// Main thread, except draw, which runs on the render threads (several sectors of one view at
// once) and reads only what prepareDraw prepared: it asks the wrapper nothing, since every
// wrapper query may lay the text out again.
class CTextView : public CView, public CTextWrapperOwner
{
public:
	// While the remove glyph shows, text up to this far left of it is hidden; the glyph keeps
	// the margin to the band's right edge. Both times the window scale.
	static constexpr double kRemoveGlyphClearance = 16.0;
	static constexpr double kRemoveGlyphMargin = 4.0;

	CTextView() = default;
	~CTextView() override;

	[[nodiscard]] CErrorChain* init() override;
	// The title, or else the content children, becomes the text; then the selection and the
	// first compact size.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Saves the text for a cancel, blinks the caret, selects all when asked or reached by Tab,
	// and leaves the virtual keyboard pending. Taking the key focus also notes the frame on the
	// window renderer: a "focus-lost" raised in the same frame (the press that focused it) must
	// not take the focus away again.
	[[nodiscard]] CErrorChain* onFocus(CAttrMap& params) override;
	// The wrapper's layout lines go into the view's entry.
	[[nodiscard]] CErrorChain* dumpViewTree(CObject* object, int level, const CStringList* extraLines) override;
	// After a layout pass that moved or resized the view: insets, growth up to
	// "max-text-height", wrap width and available height, draw regions.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Render threads.
	void draw(CSector& sector) override;
	// Colours, the visible lines and their glyphs' prepared images, the remove glyph.
	bool prepareDraw() override;

	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& value); ZEM_HANDLER_LINE(attrFontName)
	[[nodiscard]] virtual CErrorChain* attrIsParagraphHoverable(CAttrValue& value); ZEM_HANDLER_LINE(attrIsParagraphHoverable)
	[[nodiscard]] virtual CErrorChain* attrIsParagraphSelectable(CAttrValue& value); ZEM_HANDLER_LINE(attrIsParagraphSelectable)
	[[nodiscard]] virtual CErrorChain* attrIsTextWrapped(CAttrValue& value); ZEM_HANDLER_LINE(attrIsTextWrapped)
	[[nodiscard]] virtual CErrorChain* attrLineHeightModifier(CAttrValue& value); ZEM_HANDLER_LINE(attrLineHeightModifier)
	[[nodiscard]] virtual CErrorChain* attrMaxTextHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrMaxTextHeight)
	[[nodiscard]] virtual CErrorChain* attrParagraphHoverColor(CAttrValue& value); ZEM_HANDLER_LINE(attrParagraphHoverColor)
	[[nodiscard]] virtual CErrorChain* attrParagraphSelectColor(CAttrValue& value); ZEM_HANDLER_LINE(attrParagraphSelectColor)
	[[nodiscard]] virtual CErrorChain* attrParagraphSelectTextColor(CAttrValue& value); ZEM_HANDLER_LINE(attrParagraphSelectTextColor)
	[[nodiscard]] virtual CErrorChain* attrParagraphSpacing(CAttrValue& value); ZEM_HANDLER_LINE(attrParagraphSpacing)
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignment)
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& value); ZEM_HANDLER_LINE(attrTextColor)
	[[nodiscard]] virtual CErrorChain* attrTextColor1(CAttrValue& value); ZEM_HANDLER_LINE(attrTextColor1)
	[[nodiscard]] virtual CErrorChain* attrTextColor2(CAttrValue& value); ZEM_HANDLER_LINE(attrTextColor2)
	// Replaces the text by one paragraph (markup allowed) and raises "title-changed"; not while
	// the view has the key focus, unless "do-update-when-focused".
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& value); ZEM_HANDLER_LINE(attrTitle)
	// The pointer rested on an item: its sub-list opens (nothing is delivered).
	[[nodiscard]] virtual CErrorChain* onAutoClick(CAttrMap& params);
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	// Also clears the hovered paragraph.
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseTopExit() override;
	// Hover, drag selection, the automatic click's restart and the remove glyph's highlight.
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	// The caret, the edit box of the click modes and "paragraph-dbl-clicked"; a double click
	// on the remove glyph or an unavailable line counts as a single one.
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	// Selects and delivers, removes a paragraph by its glyph, starts the edit-box delay.
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	// Ends editing, then scrolls through the vertical scroll bar.
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	// Whether the pointer (view pixels) is over the remove glyph, 4 scaled pixels around it.
	void updateRemoveGlyphHover(double x, double y);
	// The remove glyph shows and acts only where a paragraph is one value of the list.
	bool isRemoveGlyphUsable();
	// Closes the virtual keyboard, hides the caret and ends the edit: a commit ("text-changed")
	// or a cancel (the saved text back through "title"), then always "editbox-text-changed".
	[[nodiscard]] CErrorChain* onBlur() override;
	// Enter (with "is-accept-enter") ends the edit, Tab moves on, the rest goes to the wrapper.
	[[nodiscard]] CErrorChain* onKeyPress(CAttrMap& params) override;
	// The whole text goes to the clipboard, whatever was selected (nothing from password text).
	[[nodiscard]] virtual CErrorChain* onCopy();
	// The window's cursor timer ticked: the caret blinks.
	[[nodiscard]] virtual CErrorChain* onCursorTimer();
	// The readout of the edit box lost the focus: its text goes into the edited paragraph
	// unless cancelled, empty, unchanged or the paragraph is gone.
	[[nodiscard]] virtual CErrorChain* onEditboxTextChanged(CAttrMap& params);
	// The delay after a click on the selected paragraph ended: the edit box opens.
	[[nodiscard]] virtual CErrorChain* onEditboxTimer();
	// The clipboard's text replaces the whole text of an editable view.
	[[nodiscard]] virtual CErrorChain* onPaste();
	// The bound dynamic list or value list changed.
	[[nodiscard]] virtual CErrorChain* onTextSourceUpdate();
	// A key of the on-screen keyboard, typed as if pressed ("CAPS" toggles its caps button).
	[[nodiscard]] virtual CErrorChain* onVirtualKeyboardPress(CAttrMap& params);
	// Raises "text-changed" once the user's edit of the text is committed.
	[[nodiscard]] virtual CErrorChain* notifyTextChanged();
	// The text's size as "compact-width" (not when wrapped; 2 more than the text where a caret
	// may stand after it) and "compact-height", both in layout units; then the scroll state and
	// the caret, and for a second after initChilds the selected paragraph centred.
	[[nodiscard]] CErrorChain* updateCompactSize() override;

	// Reads the dynamic list or value list of "text-source" again; only paragraphs whose text
	// changed are set again, then "text-source-updated".
	[[nodiscard]] CErrorChain* updateFromTextSource();
	// Makes the selection valid again after the paragraphs changed.
	[[nodiscard]] CErrorChain* clampSelectedParagraph(bool raiseSelectionEvent);
	// Asks for an edit box on the paragraph (-1: the selected one); with askRename the rename
	// target named by the view decides first.
	[[nodiscard]] CErrorChain* editParagraph(std::int32_t index, bool askRename);
	// Brings the selected paragraph into view: every compact size update of the next second
	// centres it, the first one queued now.
	void scrollToSelected();
	// Closes the open edit box (if any) and raises "editbox-hidden".
	void closeEditBox();
	// What the edit box of a paragraph is made with: its place, its readout's settings.
	void buildEditBoxParams(std::int32_t index, CAttrMap& params);
	// Opens the sub-list of the item in a popup window beside it, after closing the one open;
	// opened tells whether the item had one.
	[[nodiscard]] CErrorChain* openPopupList(std::int32_t index, bool& opened);
	void buildPopupListParams(std::int32_t index, CAttrMap& params);
	// After a release changed the selection: a sub-list opens, or the choice goes to the
	// result target (its index attribute, then "popup-result" on its redirect object).
	[[nodiscard]] CErrorChain* deliverSelection();
	// What "popup-result" carries for an item: its own parameters, then "list-id", "index",
	// "text" and "source-popup".
	[[nodiscard]] CErrorChain* buildResultParams(std::int32_t selected, CAttrMap& result);
	// Asks the window to give the key focus to the view of that full name (empty: to none).
	[[nodiscard]] CErrorChain* changeKeyFocus(const CString& viewName, bool isTab);
	// The next (or previous) usable view of the tab group takes the focus.
	[[nodiscard]] CErrorChain* moveTabFocus(bool backwards);
	// Leaves the tab group first.
	void detachFromParent() override;

	// Scroll ratios and offsets in step with the text (scrollable views only); the vertical
	// scroll bar steps by one line.
	[[nodiscard]] CErrorChain* updateScroll();
	// Centres the scroll paragraph vertically; mode 0 also the first paragraph, any other mode
	// only paragraphs below the top.
	[[nodiscard]] CErrorChain* scrollToParagraph(double mode);
	// The hover, selected, selection and caret regions from the wrapper's state.
	void updateDrawRegions();
	// Places the remove glyph on the hovered paragraph; with requestImage also prepares it.
	void layoutRemoveGlyph(bool requestImage);
	// "[n]" for an image layer of colour number n, empty for 0.
	static CString makeLayerColorSuffix(const CImageLayer& layer);

	// CTextWrapperOwner
	double textWindowScale() const override { return visualScale(); }
	void repaintTextRect(const CAreaRect& rect) override;
	void repaintTextView() override { invalidate(); }
	void queueTextAreaUpdate() override;

	// Draw region that clips the text.
	std::int32_t textClipRegion = 1;
	CTextWrapper* wrapper = nullptr;
	std::int32_t caretRegion = -1;
	std::int32_t hoverRegion = -1;
	std::int32_t selectedRegion = -1;
	std::int32_t selectionRegions[3] = {-1, -1, -1};
	// The wrapper's three selection rectangles.
	const CAreaRect* selectionRects = nullptr;
	// A line that does not fit is cut with "..." in text only read and not wrapped, unless a
	// horizontal scroll bar (".scroller-h") lets the user reach its end.
	void updateOverflowElision();
	// "disabled-paragraph-opacity": unavailable paragraphs are drawn at it.
	double disabledParagraphOpacity = 0.0;
	bool isSendSameResult = false;
	bool isUpdateWhenFocused = false;
	// Slots 0 to 2 as the last prepare resolved them; null where the slot is unset.
	const CColor* hoverColor = nullptr;
	const CColor* selectColor = nullptr;
	const CColor* selectTextColor = nullptr;
	// The remove glyph of removable paragraphs (null without), its prepared first layer and
	// where it stands in window pixels (width 0: not shown).
	CImage* removeGlyph = nullptr;
	CImageBlit* preparedRemoveGlyph = nullptr;
	CIntRect removeGlyphRect;
	// First layer of the arrow drawn after entries that open a child list; null without.
	CImageLayer* dynListArrow = nullptr;
	// A pointer position (window pixels) to hover again before the next drawing; (0, 0): none.
	double pendingPointerX = 0.0;
	double pendingPointerY = 0.0;
	// The last "font-name".
	CString fontName;
	CTarget<CGlobalSettings*> globalSettings;
	// A selection or the caret has been seen once: from then on their regions are drawn.
	bool isOverlayRegionsSet = false;
	bool isAcceptEnter = false;
	bool isEditOnClick = false;
	bool isEditOnDoubleClick = false;
	bool isEditOnSingleClick = false;
	bool isFocused = false;
	bool isSelectAllOnFocus = false;
	bool isWrapped = false;
	bool isVirtualKeyboardAllowed = false;
	// The text height at the last view-area update, for the growth up to "max-text-height".
	double lastTextHeight = 0.0;
	std::int32_t maxParagraphLength = 0;
	double maxTextHeight = 0.0;
	// Work left for the next view-area update, outside any input event.
	bool isEditBoxPending = false;
	bool isVirtualKeyboardPending = false;
	// The paragraph to keep in view (-1: none) and the view time until which every compact
	// size update centres it.
	std::int32_t scrollParagraph = -1;
	double scrollDeadline = 0.0;
	// "separator-char" of list items.
	CString separator;
	// The text sources, both bound to "text-source"; at most one is followed.
	CDynListTarget dynListSource;
	CTarget<CValueList*> valueListSource;
	std::int32_t dynListId = -1;
	std::int32_t dynListParentId = 0;
	std::int32_t dynListParentItem = 0;
	// The source's texts at the last read.
	CStringList sourceItems;
	// The source was empty: the only paragraph is "no-items-title".
	bool isNoItems = false;
	// Path of the tab group's value list from the root view; empty outside a group.
	CString tabGroupPath;
	// The paragraph an edit box is pending for, the open box's path and its paragraph.
	std::int32_t pendingEditParagraph = -1;
	CString editBoxPath;
	std::int32_t editedParagraph = -1;
	// Pointer state: button held, over the remove glyph, press begun on the glyph.
	bool isButtonDown = false;
	bool isOverRemoveGlyph = false;
	bool isRemoveGlyphPressed = false;
	// The delay timer a click on the selected paragraph started (a child), null when none.
	CObject* editBoxTimer = nullptr;
	// The timer that ticked: released by the next click, outside its own tick.
	CObject* spentEditBoxTimer = nullptr;
	// Set by a double click and by the edit box's result: the next release starts no delay.
	bool isClickEditSuppressed = false;
	// Paragraph 0 at the last focus: put back when the edit is cancelled.
	CString savedText;
	// The last text taken from "title".
	CString title;
	// The visible lines as the last prepare left them.
	CPtrList<CTextDrawLine> drawLines;

private:
	// One colour attribute: slot n of the table takes the name (the table grows as needed).
	void applyColorSlot(int slot, const CString& name, bool repaint);
	[[nodiscard]] CErrorChain* loadRemoveGlyph();
	// Texts of "content" children and "ui:textview-p" paragraphs become paragraphs.
	[[nodiscard]] CErrorChain* addContentParagraphs();
	[[nodiscard]] CErrorChain* applyMaxItemCount();
	[[nodiscard]] CErrorChain* bindTextSource(bool& bound);
	// The texts of the source as they should show; active: the item to mark, -1 none.
	void collectSourceTexts(CStringList& texts, std::int32_t& active);
	// The path of the window's cursor timer, as a full name.
	CString cursorTimerName() const;
	bool isVirtualKeyboardApplied();
	void setFocusHoldOff(double time);
	void selectInitialParagraph();
	// Slot colour, null when the slot is outside the table or has no name.
	const CColor* slotColorOrNull(int slot) const;
	void resolveColors();
	void prepareLines();
	void prepareLine(const CTextLine& line, CTextDrawLine& entry, double originY);
	const CColor* glyphLayerColor(const CTextGlyph& glyph, const CTextParagraph& paragraph, const CImageLayer& layer,
		bool selected, const CColor*& remembered) const;
	void prepareArrow(const CTextLine& line, CTextDrawLine& entry, double originY, const CColor* remembered);
	// Whether the paragraph's list entry opens a child list (lists with child lists only).
	bool opensChildList(int paragraph);
	void drawLine(CSector& sector, const CTextDrawLine& entry, const CIntRect& clip) const;
	bool isHiddenByRemoveGlyph(const CTextDrawItem& item) const;
	void placeRegion(int region, const CAreaRect& rect);
	void updateInsets();
	[[nodiscard]] CErrorChain* followTextHeight();
	void updateWrapSize(const CAreaRect& total);
	// The work the last input events left for this update.
	[[nodiscard]] CErrorChain* runPendingWork();
	[[nodiscard]] CErrorChain* createEditBox();
	// Stops listening to the edit-box timer and releases it, and the spent one.
	void stopEditBoxTimer();
	[[nodiscard]] CErrorChain* startEditBoxTimer();
	[[nodiscard]] CErrorChain* pressReadOnly(bool isDouble, double y);
	// The hovered paragraph's value leaves the value list; the scroll stays in pixels.
	[[nodiscard]] CErrorChain* removeHoveredParagraph(double x, double y);
	[[nodiscard]] CErrorChain* openVirtualKeyboard();
	// The visible height of the view (window pixels).
	double visibleHeight() const;
	[[nodiscard]] CErrorChain* setScrollOffset(double offset);

	// Colours 3 to 5 for the text of colour modes 0 to 2, as the last prepare resolved them.
	const CColor* m_textColors[3] = {};
	// Snapshots of the last prepare for the render threads.
	double m_drawAreaTop = 0.0;
	double m_drawScale = 1.0;
	bool m_isParagraphSelected = false;
};

} // namespace zem
