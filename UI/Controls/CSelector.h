#pragma once

#include "UI/CView.h"

namespace zem {

class CSelector : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* attrActiveButton(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonReleased(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonEnter(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonExit(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonCancelledR(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonPressedR(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonReleasedR(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onButtonXbutton(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRebuildButtons() { return nullptr; }
};

} // namespace zem
