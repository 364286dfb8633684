#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zem {

class CUIParam;
class CUIParamController;

// "ui:readout": a text view that shows one element of a UI parameter as its converter formats it
// (or a value of a shared attribute) and writes a typed text back through that converter as one
// edit. It builds its binding children itself at init: "ui-param" (from "bridge" or
// "shared-attribute"), optionally "ui-param-def" ("bridge-def"), whose text shows while the first
// has none, and optionally a value controller "ui-param-controller" for the wheel and, unless
// "is-ui-param-controller-drag-disabled", for vertical drags. Editing itself (edit box, keys) is
// the text view's. Main thread only, no locks.
class CReadOut : public CTextView, public CUIParamUpdateHandler
{
public:
	CReadOut() = default;
	~CReadOut() override;

	// The text view's init, then the binding children from the attributes.
	[[nodiscard]] CErrorChain* init() override;
	// Applies "element": the first text and the disabled state.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Main thread: the drag goes to the controller when allowed, the wheel always; then the text
	// view's own handling.
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	// Main thread: an edit of the text ended. A typed text that differs from the value's text
	// is written as one edit; the value's text shows again until the change comes back.
	[[nodiscard]] CErrorChain* notifyTextChanged() override;

	// Main thread: the children "ui-param" and "ui-param-def" registering, activity and values.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// "element": shows another element.
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)

	// Shows another element: its text and its disabled state at once; the same element does nothing.
	[[nodiscard]] CErrorChain* setElement(std::int32_t newElement);

	std::int32_t getElement() const { return element; }
	CUIParam* getUIParam() const { return uiParam; }
	CUIParam* getDefaultUIParam() const { return defaultParam; }
	CUIParamController* getController() const { return controller; }
	bool isDragDisabled() const { return dragDisabled; }

private:
	[[nodiscard]] CErrorChain* createBindings();
	// The view's pass over the children, with the readout's own state: "is-disabled", an
	// inactive parameter or a negative element.
	[[nodiscard]] CErrorChain* updateDisabledState() override;
	bool isDragAllowed() const;
	// The text the readout shows now: the value's, else "default-value", else the default
	// parameter's.
	CString shownText();
	CString valueText(CUIParam* param) const;
	CString typedText();

	CString text;
	std::int32_t element = 0;
	bool hasSharedAttribute = false;
	bool dragDisabled = false;
	CUIParam* uiParam = nullptr;
	CUIParam* defaultParam = nullptr;
	CUIParamController* controller = nullptr;
};

} // namespace zem
