#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CReadOutAlt : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextAlignment(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextAlignmentV(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTextColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCursorTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCopy() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaste() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onVirtualKeyboardPress(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
