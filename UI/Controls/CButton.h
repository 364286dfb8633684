#pragma once

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CFrame.h"

#include <cstdint>

namespace zem {

// The one class behind every push button, switch, check box, picture button and drop-down of
// the editor ("ui:button-base"; the template "ui:button" gives its looks). A frame that keeps
// the pointer states as view states ("hover", "pushed", "temp-pushed", "active"), an on state it
// reads from and writes to the UI parameter ".ui-param-activity", hides its shadow while pressed,
// toggles a shared attribute, and runs the view commands bound to its pointer events; what a
// click does is data of the description. With "item-list" it is a drop-down: it shows the
// chosen item's title, opens a popup list of three or more items, steps through one or two on a
// click and through all on the wheel. Main thread but draw, which runs on the render threads and
// only reads what prepareDraw left.
class CButton : public CFrame, public CUIParamUpdateHandler
{
public:
	CButton() = default;
	~CButton() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* attrIsDisabled(CAttrValue& value) override;
	// Every disabling goes through here: an inactive bound parameter or an empty item list keeps
	// the button disabled whatever the request (the parameter layer asks again on its changes).
	[[nodiscard]] CErrorChain* setDisabled(bool disabled) override;

	[[nodiscard]] CErrorChain* onMouseCancel() override;
	[[nodiscard]] CErrorChain* onMouseCancelR() override;
	// The window sends the plain enter and exit as well as the "-top" forms: the button acts on
	// the "-top" forms only, so its commands run once. A plain exit still drops the hover look
	// (a button disabled under the pointer gets no "-top" exit).
	[[nodiscard]] CErrorChain* onMouseEnter() override { return nullptr; }
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseEnterTop() override;
	[[nodiscard]] CErrorChain* onMouseExitTop() override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseXbuttonRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onPopupClosed() override;
	[[nodiscard]] CErrorChain* onPopupToggle(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	[[nodiscard]] virtual CErrorChain* attrImageSetIndex(CAttrValue& value); ZEM_HANDLER_LINE(attrImageSetIndex)
	[[nodiscard]] virtual CErrorChain* attrIsItemListEmpty(CAttrValue& value); ZEM_HANDLER_LINE(attrIsItemListEmpty)
	[[nodiscard]] virtual CErrorChain* attrIsActive(CAttrValue& value); ZEM_HANDLER_LINE(attrIsActive)
	[[nodiscard]] virtual CErrorChain* attrIsTempPushed(CAttrValue& value); ZEM_HANDLER_LINE(attrIsTempPushed)
	[[nodiscard]] virtual CErrorChain* attrSelectedItem(CAttrValue& value); ZEM_HANDLER_LINE(attrSelectedItem)
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& value); ZEM_HANDLER_LINE(attrTitle)
	[[nodiscard]] virtual CErrorChain* attrUiStyleShadowHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrUiStyleShadowHidden)
	[[nodiscard]] virtual CErrorChain* onItemListUpdated(); ZEM_HANDLER_LINE(onItemListUpdated)
	// A drop-down's press: opens the popup ("popup-toggle" with these parameters) unless the
	// list is short enough to step through or its popup is open already.
	[[nodiscard]] virtual CErrorChain* onPopupToggleCheckPress(CAttrMap& params); ZEM_HANDLER_LINE(onPopupToggleCheckPress)
	// A drop-down's release: a list of one or two items steps to the next one.
	[[nodiscard]] virtual CErrorChain* onPopupToggleCheckRelease(); ZEM_HANDLER_LINE(onPopupToggleCheckRelease)
	[[nodiscard]] virtual CErrorChain* onSharedAttrToggle(); ZEM_HANDLER_LINE(onSharedAttrToggle)
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
	// A picture button's compact size is its image's.
	[[nodiscard]] CErrorChain* updateCompactSize() override;
	// Steps the selection by step over the usable items, wrapping; sends "popup-result" when it
	// lands on another item. Wheel steps ask the receiver to combine them into one change.
	[[nodiscard]] virtual CErrorChain* selectNextItem(std::int32_t step, bool combineChanges);
	// Called with true whenever the pushed look is set, false whenever it is released.
	[[nodiscard]] virtual CErrorChain* onPressedChange(bool /*pressed*/) { return nullptr; }

	// The one place that changes the on state; with writeParam it also writes the bound
	// parameter (exactly 1.0 or 0.0, as one undo step).
	[[nodiscard]] CErrorChain* setActive(bool active, bool writeParam);
	[[nodiscard]] CErrorChain* applyDisabled(bool disabled) { return setDisabled(disabled); }
	[[nodiscard]] CErrorChain* updateShadowHidden(bool pressed);
	[[nodiscard]] CErrorChain* updateItemListState();

	bool getIsActive() const { return isActive; }
	bool getIsPressed() const { return isPressed; }
	CDynListObject* getItemList() { return itemList.get(); }

protected:
	// The bound parameter of the activity slot while the slots are complete; null otherwise.
	CUIParam* activityParam() const;
	[[nodiscard]] CErrorChain* lookPushed();
	[[nodiscard]] CErrorChain* lookReleased();
	// A press, release or cancel of either button: the commands run between the flag and the look.
	[[nodiscard]] CErrorChain* press(const char* event, CAttrMap& params);
	[[nodiscard]] CErrorChain* release(const char* event, CAttrMap* params);
	bool isEnabledInTree() const;

	CTarget<CGlobalSettings*> globalSettings;
	CPreparedImage pictureImage;
	std::int32_t pictureAlignmentH = -1;
	std::int32_t pictureAlignmentV = -1;
	std::int32_t imageSetIndex = 0;
	bool isActive = false;
	bool isInverse = false;
	bool isCheckbox = false;
	bool isMouseWheelDisabled = false;
	bool isPicture = false;
	bool isPressed = false;
	bool isRightClickAllowed = false;
	bool isTempPushed = false;
	bool isXButtonAllowed = true;
	CTarget<CDynListObject*> itemList;
	std::int32_t pictureX = 0;
	std::int32_t pictureY = 0;
	CTarget<CSharedAttribute*> sharedAttribute;
	std::int32_t activitySlot = -1;
};

} // namespace zem
