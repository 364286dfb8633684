#pragma once

#include "Core/CTarget.h"
#include "UI/Controls/CButton.h"

namespace zem {

class CPluginControl;

// The A/B comparison switch ("ui:button-ab"): a click asks the instance, through
// "ui.plugin-control", to exchange its current and shadow states, writes the state to
// ".ui-param-ab-state" (0 A, 1 B) and shows which one is current: "b-state" on itself and on its
// copy button ("copy-button-path"), the current letter (".labels.a" / ".labels.b") in
// "Selection", the other in "ButtonAB". Parameter updates only show the state. Main thread.
class CButtonAB : public CButton
{
public:
	~CButtonAB() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
	[[nodiscard]] CErrorChain* onPressedChange(bool pressed) override;
	// The copy button, made after this one, reports "view-ready": it gets the state now.
	[[nodiscard]] virtual CErrorChain* onCopyButtonReady(); ZEM_HANDLER_LINE(onCopyButtonReady)

	// Applies a state; with notify it also writes the parameter and runs "on-ab".
	[[nodiscard]] CErrorChain* setABState(bool a, bool notify);
	bool getIsA() const { return isA; }

private:
	CTarget<CButton*> copyButton;
	bool isA = true;
	CObject* labels = nullptr;
	CObject* labelA = nullptr;
	CObject* labelB = nullptr;
	CPluginControl* pluginControl = nullptr;
	std::int32_t abSlot = -1;
};

} // namespace zem
