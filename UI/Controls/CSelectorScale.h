#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/CView.h"
#include "UI/Controls/CButton.h"

namespace zem {

// "ui:selector-scale": the size of the editor's windows, chosen on a drop-down button
// ("dropdown-button-path") from the child value list "ui-scale-titles" ("shown;factor" items).
// The button shows the stored scale as a percentage; a choice ("select-scale", parameter
// "text") is stored with four decimals in "shared-attribute" and, when the host gave the editor
// no scale of its own ("VisualScale" 0 on the root), every open window is told before
// ("update-window-scale" mode 1) and after the store (mode 2). Main thread.
class CSelectorScale : public CView
{
public:
	CSelectorScale() = default;
	~CSelectorScale() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;

	// "scale", "scale2": updateButton.
	[[nodiscard]] virtual CErrorChain* attrScale(CAttrValue& value); ZEM_HANDLER_LINE(attrScale)
	[[nodiscard]] virtual CErrorChain* attrScale2(CAttrValue& value); ZEM_HANDLER_LINE(attrScale2)
	// "scale-usesr": shows and applies the stored scale again.
	[[nodiscard]] virtual CErrorChain* attrScaleUsesr(CAttrValue& value); ZEM_HANDLER_LINE(attrScaleUsesr)
	// "select-scale": a "text" of exactly two pieces ("150%;1.5") whose second is a positive
	// number applies it; anything else is ignored.
	[[nodiscard]] virtual CErrorChain* onSelectScale(CAttrMap& params); ZEM_HANDLER_LINE(onSelectScale)

	// The active scale as "125%" on the button, and the list item of that text selected.
	[[nodiscard]] CErrorChain* updateButton();
	// Stores the scale (both shared attributes must resolve) and, without a host scale, has
	// the windows take it. A scale that is not a positive finite number is ignored: the window
	// layout divides by it.
	[[nodiscard]] CErrorChain* applyScale(double scale);

	// v × 10000 rounded half away, with a point before the last four digits ("1.5000").
	static CString formatScale(double scale);
	// v × 100 rounded half away, then "%" ("125%").
	static CString formatTitle(double scale);

private:
	[[nodiscard]] CErrorChain* updateWindowScales(std::int32_t mode);
	bool hasHostScale() const;

	CTarget<CButton*> dropdownButton;
	bool isSecondScale = false;
	CTarget<CSharedAttribute*> scaleAttribute;
	CTarget<CSharedAttribute*> scaleAttribute2;
};

} // namespace zem
