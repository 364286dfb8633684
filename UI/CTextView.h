#pragma once

#include "UI/CView.h"

namespace zem {

class CTextView : public CView
{
public:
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
