#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CUIParamController.h"

#include <cstdint>

namespace zem {

class CStringList;

// "ui:multichange-display": the small framed overlay a value control shows while one drag
// changes every active channel group. It lists each active group's name above the control's
// value text in that group ("active-audio-groups" entries "name;n", n the 1-based group; rows
// made from "multichange-item-tag") and keeps the control's value controller in multi-change
// mode while shown. It never changes a value itself. Placed centred over its owner
// ("owner-path"), kept inside the window horizontally, "offset-y" unscaled pixels from the
// owner's top. Main thread only.
class CMultiChangeDisplay : public CFrame
{
public:
	CMultiChangeDisplay();
	~CMultiChangeDisplay() override;

	// Reads "element" and "offset-y" and binds the owner and the controller.
	[[nodiscard]] CErrorChain* init() override;

	// "offset-y": kept for the placement above the owner, not a scroll offset.
	[[nodiscard]] CErrorChain* attrOffsetY(CAttrValue& value) override; ZEM_HANDLER_LINE(attrOffsetY)
	// "element": the parameter element whose values are listed.
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)

	// Opens or closes the display (its view state "show") and the controller's multi-change
	// mode. Without a controller nothing happens.
	[[nodiscard]] CErrorChain* show(bool isShow);
	// Rows for the current active groups, then the placement; nothing while hidden.
	[[nodiscard]] CErrorChain* updateItems();
	// Each active group's name and the element's value text in that group.
	[[nodiscard]] CErrorChain* getGroupValues(CStringList& names, CStringList& values);

	std::int32_t element = 0;
	bool isShown = false;
	double offsetY = 0.0;
	CTarget<CView*> ownerTarget;
	CTarget<CUIParamController*> controllerTarget;

private:
	[[nodiscard]] CErrorChain* placeOverOwner(CView* owner);
};

} // namespace zem
