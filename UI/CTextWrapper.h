#pragma once

#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"
#include "UI/CAreaRect.h"
#include "UI/CTextCursor.h"
#include "UI/CTextLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextUndoState.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CFont;
class CFontObject;
class CImage;
class CTextWrapperOwner;

// The layout engine of a text view. It owns the text as paragraphs, parses each paragraph's
// small markup ([B] [I] [C1] [C2] [SUP] [BR] [IMG=set#image:colour]), breaks it into lines of
// glyphs with the view's bitmap fonts at the window scale and keeps every line's position, so
// that the view can draw glyph by glyph and map points to lines. The same object carries the
// caret, the selection and the undo history of editable views.
//
// Layout is lazy: changes only mark paragraphs or positions dirty, and updateLayout brings
// everything up to date; every query runs it first. Lengths are window pixels after scaling.
// Texts from outside (names, the clipboard) are parsed as markup too: a tag is only ever an
// image of an image-set object, glyph codes are bounds-checked and each "[" finds its "]" in
// constant time, so any text lays out in time linear in its length.
//
// One wrapper belongs to one view and lives on the main thread.
class CTextWrapper
{
public:
	enum EAlignment : int
	{
		kAlignCenter = 0,
		kAlignLeft = 1,
		kAlignRight = 2,
		kAlignJustify = 3
	};

	// The limit of insertions when no maximum text length is set.
	static constexpr int kUnlimitedLength = 999999999;
	// The characters that a key or the clipboard can bring into the text.
	static constexpr char32_t kMaxTypedCode = 0xDFFF;

	explicit CTextWrapper(CTextWrapperOwner* owner);
	~CTextWrapper();
	CTextWrapper(const CTextWrapper&) = delete;
	CTextWrapper& operator=(const CTextWrapper&) = delete;

	// Layout settings (CTextWrapper.cpp)

	// Takes the five style fonts; a missing style uses the regular font.
	[[nodiscard]] CErrorChain* setFontObject(const CFontObject* fonts);
	// The font of a style in the order of CFontObject::EStyle; null when none.
	CFont* getFont(int style) const { return style >= 0 && style < kStyleCount ? m_fonts[style] : nullptr; }
	// The wrapper uses the left and right insets; top and bottom serve the view only.
	void setInsets(double left, double top, double right, double bottom);
	double getInsetLeft() const { return m_insetLeft; }
	double getInsetTop() const { return m_insetTop; }
	double getInsetRight() const { return m_insetRight; }
	double getInsetBottom() const { return m_insetBottom; }
	// These compare with a relative tolerance and act only on a change.
	void setWidth(double width);
	void setAvailableHeight(double height);
	void setLineHeightModifier(double value);
	void setParagraphSpacing(double value);
	void setWrapped(bool wrapped);
	void setAlignment(int mode);
	void setTopAligned(bool topAligned);
	void setPassword(bool password);
	// A line of unwrapped text wider than the width less the insets is cut after its last
	// glyph that fits with "..." behind it, and starts where left-aligned text starts, so that
	// a name shows its beginning and never runs out of its view. For texts that are only read:
	// edited text keeps every glyph for the caret.
	void setOverflowElided(bool elided);
	// 0 or less: unlimited. Cuts paragraph texts set from now on, and limits insertions.
	void setMaxTextLength(int length) { m_maxTextLength = length; }
	void setAllowNoParagraphs(bool allow) { m_allowNoParagraphs = allow; }
	// The active paragraph (a list's current entry) is shown with the prefix in front; its
	// glyphs' text offsets count the prefix, so it is meant for lists, not for edited text.
	void setActiveParagraph(int index);
	void setActiveParagraphPrefix(const CString& prefix);
	// Everything is parsed again at the next query.
	void invalidateLayout() { m_rewrapAll = true; }

	double getWidth() const { return m_width; }
	// As set: layout units, scaled at layout.
	double getLineHeightModifier() const { return m_lineHeightModifier; }
	double getParagraphSpacing() const { return m_paragraphSpacing; }
	double getAvailableHeight() const { return m_availableHeight; }
	int getAlignment() const { return m_alignment; }
	bool isTopAligned() const { return m_topAligned; }
	bool isWrapped() const { return m_wrapped; }
	bool isPassword() const { return m_password; }
	bool isOverflowElided() const { return m_overflowElided; }
	int getMaxTextLength() const { return m_maxTextLength; }
	int getActiveParagraph() const { return m_activeParagraph; }

	// Paragraphs (CTextWrapper.cpp)

	// The index of the new last paragraph.
	int addParagraph(const CString& text);
	// Before index (0 … count).
	void insertParagraph(int index, const CString& text);
	// The texts as paragraphs before index (0 … count), in one pass over the paragraphs
	// whatever their number.
	void insertParagraphs(int index, const CStringList& texts);
	void removeParagraph(int index);
	// Removes count paragraphs from index on, in one pass over the paragraphs.
	void removeParagraphs(int index, int count);
	void clearParagraphs();
	// False for an index out of range or a text that changes nothing.
	bool setParagraphText(int index, const CString& text);

	// Queries: each brings the layout up to date first.

	int getParagraphCount();
	// The paragraph, or an empty placeholder for an index out of range.
	const CTextParagraph& getParagraph(int index);
	void getTextSize(double& width, double& height);
	// The line whose band holds y; a separator paragraph's line only with allowSeparator.
	CTextLine* findLineAtY(double y, bool allowSeparator);
	// The first line of the chain of all lines, null when there is none.
	CTextLine* getFirstLine();
	// The line with the greatest band top not below y, or the first line when every band lies
	// below; null without lines. A band of lines drawn from y starts there.
	CTextLine* findLineAtOrAbove(double y);
	// Appends the layout report: metrics, then each paragraph's, line's and glyph's position.
	void dumpLayout(CStringList& report);
	void updateLayout();

	// The width of the widest line as its whole text would take it, cut lines included: what
	// the text needs to show in full.
	double getNaturalTextWidth();

	// Scaled metrics of the regular font, from the last full parse.
	double getAscent() const { return m_ascent; }
	double getDescent() const { return m_descent; }
	double getFontHeight() const { return m_fontHeight; }

	// Caret, selection and keys (CTextWrapperCaret.cpp)

	void setCursorToLineX(const CTextLine* line, CTextCursor& cursor, bool repaint, bool setPreferred, double x);
	void setCursorToOffset(int paragraph, int offset, CTextCursor& cursor, bool repaint, bool setPreferred, bool preferEnd);
	// Walks n lines down (n > 0) or up along the chain, stopping at the first or last line.
	static const CTextLine* moveLines(const CTextLine* line, int n);
	// Signed characters from the cursor to the next space in the direction (±1).
	int wordDistance(const CTextCursor& cursor, int direction);
	// A boundary between paragraphs counts as one character.
	void normalizePosition(int& paragraph, int& offset);
	// The line a cursor lies on, null when none.
	CTextLine* cursorLine(const CTextCursor& cursor) { return findLineAtY(cursor.lineTop, true); }

	void showCaret(bool selectAll, bool latch);
	void hideCaret();
	void toggleCaretBlink();
	void collapseSelection(bool repaint);
	void setSelectionEnd(const CTextCursor& cursor);
	void selectAll(bool placeCaret);
	void refreshCaret();
	bool isSelectionEmpty() const { return selectionStart.equals(selectionEnd); }
	// A key press that the view does not handle itself; handled tells the view that the key
	// ended the edit (Escape, or Enter where no line may be added).
	void onKey(std::int32_t code, bool ctrl, bool shift, bool& handled);

	void setPointerPosition(bool dragging, double x, double y);
	void pressAt(bool doubleClick, double x, double y);
	bool isUnavailableAt(double y);
	void selectParagraphAt(double x, double y);
	bool setSelectedParagraph(int index);
	void invalidateParagraph(int index);
	// The caret's rectangle: its x, its line's top and height, 2 wide; empty without a line.
	CAreaRect caretRect();

	// Text changes, undo and clipboard (CTextWrapperEditing.cpp)

	void insertChar(char32_t code, bool advance);
	void insertText(const CString& text, bool advance);
	void splitParagraph();
	// Deletes between two positions in either order; the ordered start comes back.
	void deleteRange(int paragraph1, int offset1, int paragraph2, int offset2, int& paragraphOut, int& offsetOut);
	void deleteChars(const CTextCursor& cursor, int n);
	void deleteSelection(bool pushUndo);
	void pushUndoState();
	void restoreUndoState(const CTextUndoState& state);
	void undo();
	void redo();
	int getUndoPosition() const { return m_undoPosition; }
	int getUndoStateCount() const { return m_undoStates.count(); }
	// Nothing in password mode: what is masked on screen never reaches the clipboard.
	void copySelection();
	void paste();
	// The codes of the text in 1 … 0xDFFF; an empty text accepts every code.
	void setAcceptChars(const CString& text);
	bool acceptsChar(char32_t code) const;

	// Caret and selection state, read by the view to draw.
	CTextCursor caret;
	CTextCursor selectionStart;
	CTextCursor selectionEnd;
	// The piece on the first selected line, the whole lines between, the piece on the last.
	CAreaRect highlightRects[3];
	bool caretVisible = false;
	bool skipNextBlink = false;
	// The last key was Escape: the view tells an abandoned edit from a finished one.
	bool cancelled = false;
	int hoveredParagraph = -1;
	int selectedParagraph = -1;

	// Editing options, set by the view from its attributes.
	bool readOnly = false;
	bool paragraphsHoverable = false;
	bool paragraphsSelectable = false;
	// Focus selected everything: presses and drags leave the caret alone until the release.
	bool selectAllLatch = false;
	bool allowLineBreak = true;
	bool allowNewParagraph = true;

	// Paragraph parses since creation; shows what a change costs.
	std::int64_t parseCount = 0;
	// Layouts since creation that placed every line of the text again: one edit, however many
	// paragraphs it makes or removes, needs one.
	std::int64_t layoutCount = 0;

private:
	static constexpr int kStyleCount = 5;
	struct CParseRun;

	double windowScale() const;
	CFont* regularFont() const;
	void computeMetrics(double scale);
	void computePositions(double scale);
	// The rounded half of the line-height modifier at the scale.
	double halfModifier(double scale) const;
	bool isSeparatorParagraph(int index) const;
	CTextParagraph* makeParagraph(const CString& text) const;
	// Dirty marks follow their paragraphs when paragraphs are inserted or removed before them.
	void shiftDirtyMarks(int index, int count);
	void markDirty(int index);
	void renumberFrom(int index);
	void deriveShownText(const CString& text, CString& shown, bool& unavailable) const;

	// Parsing (CTextWrapperParse.cpp)
	void parseParagraph(int index, double scale);
	const CString& workingText(int index);
	void addEmptyLine(CTextParagraph& paragraph, int index, double scale);
	void endLine(CParseRun& run, double width, bool broken);
	double alignedOffsetX(double lineWidth, double scale) const;
	// The width a line may take: the width less the insets, less the gap of right-aligned text.
	double lineRoom(double scale) const;
	// Cuts the line being built to fit the room with "..." at its end; its new width.
	double elideLine(CParseRun& run, double width);

	// Caret helpers (CTextWrapperCaret.cpp)
	void repaint(const CAreaRect& rect);
	void repaintCaret() { repaint(caretRect()); }
	void repaintHighlight();
	void updateSelectionRects();
	CAreaRect paragraphBand(int index);
	void moveCaretVertically(int n);
	void moveCaretHorizontally(int n, bool ctrl);
	void setHoveredParagraph(int index);
	bool handleEditKey(std::int32_t code, bool ctrl, bool& handled);
	bool handleNavigationKey(std::int32_t code, bool ctrl);

	// Editing helpers (CTextWrapperEditing.cpp)
	int caretParagraph();
	void replaceParagraphText(int index, const CString& text);
	void dropRedoStates();
	void takeSnapshot(CTextUndoState& state);
	CTextLine* lineAtChainIndex(int index);
	CString selectedText(bool& any);
	void pasteLines(const CStringList& pieces);

	CTextWrapperOwner* m_owner = nullptr;
	CFont* m_fonts[kStyleCount] = {};
	CPtrList<CTextParagraph> m_paragraphs;
	CTextParagraph m_placeholder;
	CTreeMap<double, CTextLine*> m_lineMap;
	CTextLine* m_firstLine = nullptr;
	CArray<std::int32_t> m_dirtyParagraphs;

	double m_insetLeft = 0.0;
	double m_insetTop = 0.0;
	double m_insetRight = 0.0;
	double m_insetBottom = 0.0;
	double m_width = 0.0;
	double m_availableHeight = 0.0;
	double m_lineHeightModifier = 0.0;
	double m_paragraphSpacing = 0.0;
	int m_alignment = kAlignCenter;
	bool m_topAligned = true;
	bool m_wrapped = false;
	bool m_password = false;
	bool m_overflowElided = false;
	bool m_allowNoParagraphs = false;
	bool m_positionsDirty = false;
	bool m_rewrapAll = false;
	int m_maxTextLength = 0;
	int m_activeParagraph = -1;
	CString m_activePrefix;

	double m_lastScale = 0.0;
	double m_ascent = 0.0;
	double m_descent = 0.0;
	double m_fontHeight = 0.0;
	double m_textWidth = 0.0;
	double m_naturalTextWidth = 0.0;
	double m_textHeight = 0.0;

	// Reused by every parse: the text with masking and prefix, the glyphs of the line being
	// built, and for each offset the next "]" at or after it.
	CString m_workText;
	CArray<CTextGlyph> m_lineGlyphs;
	CArray<std::int32_t> m_closeAt;
	// Each line's top in the stack before the half-pixel centring, the line map's keys.
	CArray<double> m_slotTops;

	CPtrList<CTextUndoState> m_undoStates;
	int m_undoPosition = -1;
	CTreeMap<std::int32_t, std::uint8_t> m_acceptChars;
};

} // namespace zem
