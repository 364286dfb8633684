#pragma once

#include "UI/CView.h"

namespace zem {

// A view showing text (the base of readouts). Main thread.
class CTextView : public CView
{
public:
	// Taking the key focus also notes the frame on the window renderer: a "focus-lost" raised
	// in the same frame (the press that focused it) must not take the focus away again.
	[[nodiscard]] CErrorChain* onFocus(CAttrMap& params) override;
	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsParagraphHoverable(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsParagraphSelectable(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsTextWrapped(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrLineHeightModifier(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMaxTextHeight(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrParagraphHoverColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrParagraphSelectColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrParagraphSelectTextColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrParagraphSpacing(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextColor1(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextColor2(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAutoClick(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCopy() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCursorTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onEditboxTextChanged(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onEditboxTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaste() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTextSourceUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onVirtualKeyboardPress(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
