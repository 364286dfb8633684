#pragma once

#include "UI/CViewBase.h"

namespace zem {

// Base of everything the editor draws.
class CView : public CViewBase
{
public:
	[[nodiscard]] virtual CErrorChain* attrColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrDebugArea(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrImageSet(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrImageSetRange(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsGradientAnimated(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCloseWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDropFiles(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDynamicPaletteUpdated() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGradientTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinimizeWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPreCloseWindow(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupClosed() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupCreated(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupResult(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupToggle(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRequestViewAreaUpdates() { return nullptr; }
};

} // namespace zem
