#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>
#include <vector>

namespace zem {

class CFont;
class CFontObject;
class CImage;
class CImageLayer;
class CUIParam;
struct CImageBlit;

// "ui:readout-alt": a single-line text box that edits one element of a UI parameter (or the
// text of a shared attribute) as text. It draws its own line with a bitmap font, one glyph per
// character, with a blinking caret and a selection highlight, scrolls a text wider than the
// box so that the caret stays in view, and shows three dots before a text cut on the left
// while it has no focus. The typed text is written back through the parameter's converter, as
// one undo step, when the box loses the key focus; the parameter's own text then shows.
// Boxes naming the same "tab-group" hand the focus on with Tab.
//
// Main thread, except draw, which runs on the render threads and reads only what prepareDraw
// prepared (the glyph list, the draw regions).
class CReadOutAlt : public CView, public CUIParamUpdateHandler
{
public:
	// One state the box can go back to: the text and where the caret stood.
	struct CUndoEntry
	{
		std::int32_t caret = -1;
		CString text;
	};
	// A list of states and the index of the one matching the present (-1: empty).
	struct CUndoList
	{
		std::vector<CUndoEntry> entries;
		std::int32_t index = -1;
	};
	// One glyph to blit: window pixels and the prepared image.
	struct CGlyphRecord
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
		CImageBlit* image = nullptr;
	};

	// Codes above this are the window renderer's key codes, never text.
	static constexpr char32_t kLastTextChar = 0xDFFF;

	CReadOutAlt() = default;
	~CReadOutAlt() override;

	// Draw regions, accepted characters, the binding child and the tab group.
	[[nodiscard]] CErrorChain* init() override;
	// The element's text, the fixed compact sizes and the text colour.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Leaves the tab group first.
	void detachFromParent() override;

	// Focus cycle: the focus selects all when asked or reached by Tab and restarts the undo
	// history; the blur hides the caret and commits a changed text.
	[[nodiscard]] CErrorChain* onFocus(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onBlur() override;
	// Typing, deleting, moving, the clipboard and undo; Return and Escape end editing.
	[[nodiscard]] CErrorChain* onKeyPress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	// Caret placement and drag selection; the view commands bound to these events do not run.
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;

	// Layout after a move or resize; opens a pending virtual keyboard.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Render threads: the glyphs, then the selection or the caret.
	void draw(CSector& sector) override;
	// The colour state and the glyph list.
	bool prepareDraw() override;

	// Main thread: the child "ui-param" registering, activity and values. The edit text
	// follows every change, also while the box is edited.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)
	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& value); ZEM_HANDLER_LINE(attrFontName)
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignment)
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& value); ZEM_HANDLER_LINE(attrTextAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& value); ZEM_HANDLER_LINE(attrTextColor)
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& value); ZEM_HANDLER_LINE(attrTitle)
	// The whole edit text goes to the clipboard.
	[[nodiscard]] virtual CErrorChain* onCopy(); ZEM_HANDLER_LINE(onCopy)
	// The window's cursor timer ticked: the caret blinks unless it just moved.
	[[nodiscard]] virtual CErrorChain* onCursorTimer(); ZEM_HANDLER_LINE(onCursorTimer)
	// The clipboard's text replaces the whole text and is committed at once.
	[[nodiscard]] virtual CErrorChain* onPaste(); ZEM_HANDLER_LINE(onPaste)
	// A key of the on-screen keyboard, typed as if pressed.
	[[nodiscard]] virtual CErrorChain* onVirtualKeyboardPress(CAttrMap& params); ZEM_HANDLER_LINE(onVirtualKeyboardPress)
	// Lays the text out and sets "compact-width" / "compact-height" where they are "compact".
	[[nodiscard]] CErrorChain* updateCompactSize() override;

	// Binding and commit (CReadOutAlt.cpp)
	[[nodiscard]] CErrorChain* setElement(std::int32_t newElement);
	// Disabled while the parameter is inactive; also the view's pass over its children.
	[[nodiscard]] CErrorChain* updateDisabledState() override;
	// The characters of the text that may stand in the box (codes 1..0xDFFF, accepted ones).
	CString filterText(const CString& text) const;
	bool isCharAccepted(char32_t code) const;
	// Filters and cuts the text to the limit; a changed text is stored, mirrored into "title"
	// and laid out. Caret, anchor and end are clamped to the new length.
	[[nodiscard]] CErrorChain* setEditText(const CString& text);
	// Writes the edit text (or "default-value" when empty) through the parameter as one edit,
	// when it differs from the parameter's text.
	void commitText();
	// Ends editing: the renderer's "focus-lost" guard is lifted and the key focus released.
	[[nodiscard]] CErrorChain* releaseFocus();
	// The next (or previous) usable box of the tab group takes the focus.
	[[nodiscard]] CErrorChain* moveTabFocus(bool backwards);

	// Layout and drawing (CReadOutAltLayout.cpp)
	void layoutText();
	// Places the caret rectangle and the scroll; forced repaints the caret even when it stays.
	void updateCaret(bool forced);
	void updateSelection();
	// Clamps and stores caret, anchor and end; follow keeps the text left of the caret in place
	// while scrolled.
	void setCaret(std::int32_t caret, std::int32_t anchor, std::int32_t end, bool follow);
	// The caret position under x (view pixels): a glyph's first 60 % put the caret before it.
	std::int32_t hitTest(double x) const;
	// Caret position i relative to the text origin (the text width past the end).
	double caretPosition(std::int32_t i) const;
	// The glyph of a character: its own, else "?" (missing true), else null.
	CImageLayer* glyphLayer(char32_t code, bool& missing) const;
	double glyphAdvance(const CImageLayer* layer, bool last) const;

	// Editing (CReadOutAltEditing.cpp)
	void typeChar(char32_t code);
	void insertText(const CString& text, bool typing);
	[[nodiscard]] CErrorChain* applyKey(std::int32_t code, bool ctrl, bool shift);
	void deleteBackwards(bool ctrl);
	void deleteForwards(bool ctrl);
	void deleteSelection();
	void moveTarget(std::int32_t target, bool shift);
	void copySelection();
	void pasteClipboard();
	std::int32_t findWordStart(std::int32_t position, std::int32_t direction) const;
	bool isWordBreak(char32_t code) const;
	void pushUndoState();
	void undoRedo(std::int32_t direction);
	void restoreUndoSnapshot();
	bool hasSelection() const { return selectionAnchor >= 0 && selectionEnd >= 0 && selectionAnchor != selectionEnd; }
	std::int32_t textLength() const { return editText.length(); }

	const CString& getEditText() const { return editText; }
	CUIParam* getUIParam() const { return uiParam; }
	std::int32_t getElement() const { return element; }

	CArray<double> caretPositions;
	double caretRect[4] = {0.0, 0.0, 0.0, 0.0};
	std::int32_t caretRegion = -1;
	bool caretVisible = true;
	bool caretHold = false;
	std::int32_t caretIndex = -1;
	double textTop = 0.0;
	bool pressSuppressed = false;
	std::int32_t element = -1;
	CUndoList undoSnapshot;
	CString textAtFocus;
	CFontObject* font = nullptr;
	CTarget<CGlobalSettings*> globalSettings;
	CUndoList undoHistory;
	CTreeMap<std::int32_t, bool> acceptedChars;
	bool focused = false;
	bool hovered = false;
	bool pressed = false;
	bool selectAllOnFocus = false;
	bool virtualKeyboardAllowed = false;
	double lastVisualScale = 0.0;
	std::int32_t maxLength = -1;
	bool groupBreak = false;
	bool historyRestart = false;
	bool keyboardPending = false;
	double selectionRect[4] = {0.0, 0.0, 0.0, 0.0};
	std::int32_t selectionRegion = -1;
	std::int32_t selectionAnchor = -1;
	std::int32_t selectionEnd = -1;
	CString tabGroupPath;
	CString editText;
	std::int32_t alignH = -1;
	std::int32_t alignV = -1;
	std::int32_t textRegion = -1;
	double overflowLimit = 0.0;
	double textOrigin = 0.0;
	double baseline = 0.0;
	double scroll = 0.0;
	double textWidth = 0.0;
	double lineHeight = 0.0;
	CUIParam* uiParam = nullptr;
	CString wordBreakChars;
	CArray<CGlyphRecord> glyphs;
	std::int32_t glyphCount = 0;
	// The overlay the last prepareDraw chose: the selection or the caret, never both.
	bool drawsSelection = false;
	bool drawsCaret = false;

private:
	[[nodiscard]] CErrorChain* createBinding();
	void readAcceptedChars();
	bool isVirtualKeyboardApplied();
	CString cursorTimerName() const;
	// Caret, anchor and end back inside -1..length after the text changed.
	void clampCaret();
	void applyTextColor(const CString& name, bool repaint);
	void appendGlyph(double x, CImageLayer& layer, const CColor* colour, double opacity);
	CFont* regularFont() const;
};

} // namespace zem
