/*
 * Adds update hooks to CView that do nothing and return null by default, so a derived class
 * overrides just those it needs. Callers must use the returned error chain, as [[nodiscard]] asks.
 */
#pragma once

#include "UI/CView.h"

namespace zem {

class CColorPicker : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onBrightnessUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onColorIndexUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onColorReadoutChanged() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onContrastUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onEnabledUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onOpacityUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaletteUpdatedFromParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem
