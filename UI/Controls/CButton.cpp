/*
 * Turns pointer, wheel, popup, parameter and attribute events into view states and commands of one
 * button. A press sets isPressed, runs its command and then draws the pushed look; a release or
 * cancel clears the flag, runs its command and draws the released look. Attribute changes and
 * parameter updates both reach setActive, so shadow, parameter and "active" state follow one flag.
 * With an item list, choosing an item only sends "popup-result" with the index.
 * updateItemListState derives the empty flag from the list, and setDisabled reads it.
 */
#include "UI/Controls/CButton.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringList.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/ListItemText.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CButton");

namespace {

// Lists this short are stepped through by clicks; longer ones open their popup.
constexpr std::int32_t kMinPopupItems = 3;

// Gives 0 for the centre word, 1 for the far edge and -1 for the near edge; a missing or unknown
// word also ends at -1, the fields' default.
std::int32_t pictureAlignment(const CString& text, const char* centre, const char* far)
{
	if (text.equals(centre))
		return 0;
	return text.equals(far) ? 1 : -1;
}

bool isUndefinedTitle(const CString& title)
{
	return title.equals("---") || title.equals("?");
}

} // namespace

CButton::~CButton()
{
	sharedAttribute.reset();
	itemList.reset();
	globalSettings.reset();
}

CErrorChain* CButton::init()
{
	if (CErrorChain* error = CFrame::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	sharedAttribute.bind(this, CString(), CString(), this, CString("shared-attribute"));
	globalSettings.bind(this, CString("ui.global-settings"), CString(), this, CString());
	globalSettings.setRequired(true);
	activitySlot = registerUIParam(CString(".ui-param-activity"), false);
	isMouseWheelDisabled = getAttrBool("is-mouse-wheel-disabled");
	isPicture = getAttrBool("is-picture");
	// Without the attribute the member keeps its default of true, so stepping by the extra mouse
	// buttons has to be switched off explicitly.
	if (hasAttr("is-x-button-allowed"))
		isXButtonAllowed = getAttrBool("is-x-button-allowed");
	if (isPicture)
	{
		pictureAlignmentH = pictureAlignment(getAttrString("pic-alignment-h"), "center", "right");
		pictureAlignmentV = pictureAlignment(getAttrString("pic-alignment-v"), "center", "bottom");
	}
	isInverse = getAttrBool("is-inverse");
	isCheckbox = getAttrBool("is-checkbox");
	isRightClickAllowed = getAttrBool("is-right-click-allowed");
	// An inverse button starts off and so shows "active" before any change reaches it.
	if (isInverse && !isActive)
		if (CErrorChain* error = setState(CString("active"), true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// The list is bound before the state is computed: updateItemListState takes a missing list as
	// "not a drop-down" and would not mark the button empty.
	if (CErrorChain* error = CDynListValueList::bindDynList(
			this, itemList, CString("item-list"), CString("item-list-updated"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateItemListState(), getFullName());
}

// ---- Disabled and active states ----

CUIParam* CButton::activityParam() const
{
	if (!hasNamedUIParamSlots() || !isUIParamActive())
		return nullptr;
	return getSlotUIParam(activitySlot);
}

CErrorChain* CButton::attrIsDisabled(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(applyDisabled(value.getBool()), getFullName());
}

CErrorChain* CButton::setDisabled(bool disabled)
{
	// The base gets the combined result, not the request: a request to enable still disables the
	// button while its list is empty or its parameter inactive.
	bool result = disabled || getAttrBool("is-item-list-empty");
	if (CUIParam* param = activityParam(); param != nullptr && !param->checkActivity())
		result = true;
	return ZEM_PASS_UP_OBJ(CFrame::setDisabled(result), getFullName());
}

// Applies the "is-disabled" request again, so that a list which fills up gives back the requested
// state instead of enabling the button outright.
CErrorChain* CButton::attrIsItemListEmpty(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(applyDisabled(getAttrBool("is-disabled")), getFullName());
}

CErrorChain* CButton::attrIsActive(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setActive(value.getBool(), true), getFullName());
}

CErrorChain* CButton::setActive(bool active, bool writeParam)
{
	if (active == isActive)
		return nullptr;
	// Stored before the parameter is written and the shadow updated: an update coming back with
	// the same value finds nothing to change and stops in onUIParamUpdate, and updateShadowHidden
	// reads this flag.
	isActive = active;
	if (CErrorChain* error = updateShadowHidden(isPressed))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CUIParam* param = writeParam ? activityParam() : nullptr)
	{
		param->beginEdit();
		param->setValue(0, param->getGroup(), CUIParamValues(active ? 1.0 : 0.0));
		param->endEdit();
	}
	// The inequality flips the look of an inverse button only: switched on, true != true is false
	// and "active" is removed; switched off, false != true sets it. The parameter above still gets
	// the real state, 1.0 for on.
	CErrorChain* error = active != isInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("state-changed"), false), getFullName());
}

CErrorChain* CButton::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
	if (info.slotIndex != activitySlot || info.uiParam == nullptr)
		return nullptr;
	// The value is rounded before the test, so 0.2 counts as off and 0.9 as on.
	const bool active = roundToInt32(info.uiParam->getValue(0, info.uiParam->getGroup())[0]) != 0;
	if (active == isActive)
		return nullptr;
	if (CErrorChain* error = setAttrInt(CString("is-active"), active ? 1 : 0, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// writeParam is false because the value came from the parameter; the route through
	// attrIsActive would write it back and make an edit of its own.
	return ZEM_PASS_UP_OBJ(setActive(active, false), getFullName());
}

// Takes the pressed look as an argument instead of reading isPressed, since the two differ while a
// held pointer is outside the button: onMouseExitTop passes false with isPressed still true. A
// check box keeps its shadow while it is on.
CErrorChain* CButton::updateShadowHidden(bool pressed)
{
	const bool hidden = getAttrBool("ui-style-shadow-hidden") || pressed || (isActive && !isCheckbox);
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("is-shadow-hidden"), hidden ? 1 : 0, true), getFullName());
}

CErrorChain* CButton::attrUiStyleShadowHidden(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateShadowHidden(isPressed), getFullName());
}

CErrorChain* CButton::attrIsTempPushed(CAttrValue& value)
{
	const bool pushed = value.getBool();
	if (pushed == isTempPushed)
		return nullptr;
	isTempPushed = pushed;
	return ZEM_PASS_UP_OBJ(
		pushed ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false), getFullName());
}

// ---- Pointer input ----

CErrorChain* CButton::lookPushed()
{
	if (CErrorChain* error = setState(CString("pushed"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = onPressedChange(true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateShadowHidden(true), getFullName());
}

CErrorChain* CButton::lookReleased()
{
	if (CErrorChain* error = unsetState(CString("pushed"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = onPressedChange(false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateShadowHidden(false), getFullName());
}

CErrorChain* CButton::press(const char* event, CAttrMap& params)
{
	// Set before the command runs, because onPopupToggle may clear it from inside that command;
	// set afterwards, it would undo the cancel and the button would be drawn pushed under its open
	// popup.
	isPressed = true;
	if (CErrorChain* error = runCommand(CString(event), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A command may have cancelled the press (a popup opened by it, for one).
	return isPressed ? ZEM_PASS_UP_OBJ(lookPushed(), getFullName()) : nullptr;
}

// Shared by releases and cancels; a cancel has no pointer parameters and passes null, which picks
// the command call without a map. The flag is cleared first, so the command already sees the
// button as released.
CErrorChain* CButton::release(const char* event, CAttrMap* params)
{
	isPressed = false;
	CErrorChain* error = params != nullptr ? runCommand(CString(event), *params) : runCommand(CString(event));
	// A failing command must not leave the button drawn pressed: the look goes first, the
	// command's error is returned after it.
	CErrorChain* lookError = lookReleased();
	if (error != nullptr)
	{
		// Only one error can be returned, and the command's comes first; the look's error is
		// logged and released here because nobody else would receive it.
		CErrorChain::logAndRelease(lookError);
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(lookError, getFullName());
}

CErrorChain* CButton::onMousePress(CAttrMap& params)
{
	return press("mouse-press", params);
}

CErrorChain* CButton::onMousePressR(CAttrMap& params)
{
	// Both mouse buttons share isPressed, so press, release and cancel of the right one are gated
	// by the same flag; otherwise a right release could end a left press.
	return isRightClickAllowed ? press("mouse-press-r", params) : nullptr;
}

CErrorChain* CButton::onMouseRelease(CAttrMap& params)
{
	return release("mouse-release", &params);
}

CErrorChain* CButton::onMouseReleaseR(CAttrMap& params)
{
	return isRightClickAllowed ? release("mouse-release-r", &params) : nullptr;
}

CErrorChain* CButton::onMouseCancel()
{
	return release("mouse-cancel", nullptr);
}

CErrorChain* CButton::onMouseCancelR()
{
	return isRightClickAllowed ? release("mouse-cancel-r", nullptr) : nullptr;
}

// A disabled ancestor counts as much as the button itself, so the walk starts here and goes up to
// the root.
bool CButton::isEnabledInTree() const
{
	for (const CView* view = this; view != nullptr; view = view->parentView)
		if (view->isDisabled())
			return false;
	return true;
}

CErrorChain* CButton::onMouseEnterTop()
{
	if (!isEnabledInTree())
		return nullptr;
	// The pointer comes back while still held down: the pushed look that onMouseExitTop took away
	// is restored, without running the press command a second time.
	if (isPressed)
	{
		if (CErrorChain* error = setState(CString("hover pushed"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = onPressedChange(true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = updateShadowHidden(true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (CErrorChain* error = setState(CString("hover"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-enter")), getFullName());
}

CErrorChain* CButton::onMouseExit()
{
	return ZEM_PASS_UP_OBJ(unsetState(CString("hover"), false), getFullName());
}

CErrorChain* CButton::onMouseExitTop()
{
	if (!isEnabledInTree())
		return nullptr;
	// Leaving with the button held drops only the look. isPressed stays true until a release or
	// cancel, which is how onMouseEnterTop knows to draw the button pushed again.
	if (isPressed)
	{
		if (CErrorChain* error = unsetState(CString("hover pushed"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = onPressedChange(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = updateShadowHidden(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (CErrorChain* error = unsetState(CString("hover"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-exit")), getFullName());
}

CErrorChain* CButton::onMouseWheel(CAttrMap& params)
{
	if (isMouseWheelDisabled)
		return nullptr;
	CGlobalSettings* settings = globalSettings.get();
	if (settings == nullptr || !settings->isMouseWheelOnLists())
		return nullptr;
	CAttrValue* delta = params.findValueCStr("delta");
	CAttrMap xbutton(params);
	// The wheel is turned into an extra mouse button: a delta of -1.0 gives 1, the next item,
	// while 1.0, zero or a missing delta gives 2, the previous one.
	xbutton.findOrInsertCStr("xbutton")->value.setInt(delta != nullptr && delta->getDouble() < 0.0 ? 1 : 2);
	return ZEM_PASS_UP_OBJ(onMouseXbuttonRelease(xbutton), getFullName());
}

CErrorChain* CButton::onMouseXbuttonRelease(CAttrMap& params)
{
	if (isMouseWheelDisabled)
		return nullptr;
	if (CErrorChain* error = runCommand(CString("mouse-xbutton-release"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The command above runs in either case; this flag stops only the stepping, and that of the
	// wheel too, since onMouseWheel ends up here.
	if (!isXButtonAllowed)
		return nullptr;
	CAttrValue* xbutton = params.findValueCStr("xbutton");
	const std::int32_t which = xbutton != nullptr ? xbutton->getInt() : 0;
	if (which != 1 && which != 2)
		return nullptr;
	return ZEM_PASS_UP_OBJ(selectNextItem(which == 1 ? 1 : -1, true), getFullName());
}

// ---- Shared attribute ----

CErrorChain* CButton::onSharedAttrToggle()
{
	CSharedAttribute* shared = sharedAttribute.get();
	if (shared == nullptr)
		return nullptr;
	const CString& name = shared->getAttrString("attribute");
	// An unnamed or absent attribute counts as off, so the first toggle stores "true".
	const bool on = !name.isEmpty() && shared->hasAttr(name.toNarrow().c_str()) &&
		shared->getAttrBool(name.toNarrow().c_str());
	return ZEM_PASS_UP_OBJ(shared->storeValue(CString(on ? "false" : "true")), getFullName());
}

// ---- Picture button ----

CErrorChain* CButton::attrImageSetIndex(CAttrValue& value)
{
	imageSetIndex = value.getInt();
	if (isPicture)
		invalidate();
	return nullptr;
}

// The position is computed after the base has handled the new area and is kept in pictureX and
// pictureY, where draw picks it up.
CErrorChain* CButton::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CFrame::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (isPicture)
		getAlignedImageCoords(imageSetIndex, true, pictureAlignmentH, pictureAlignmentV, 1, pictureX, pictureY);
	return nullptr;
}

CErrorChain* CButton::updateCompactSize()
{
	if (!isPicture)
		return nullptr;
	double width = 0.0;
	double height = 0.0;
	getImageSize(imageSetIndex, true, false, width, height);
	if (CErrorChain* error = setAttrDouble(CString("compact-width"), width, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("compact-height"), height, true), getFullName());
}

bool CButton::prepareDraw()
{
	if (!isPicture)
		return CFrame::prepareDraw();
	prepareImage(pictureImage, imageSetIndex, true, false, nullptr, 1.0);
	return true;
}

void CButton::draw(CSector& sector)
{
	if (!isPicture)
	{
		CFrame::draw(sector);
		return;
	}
	drawImage(sector, pictureImage, pictureX, pictureY, 1, false, false);
}

// ---- Item list and popups ----

CErrorChain* CButton::attrSelectedItem(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateItemListState(), getFullName());
}

CErrorChain* CButton::attrTitle(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateItemListState(), getFullName());
}

CErrorChain* CButton::onItemListUpdated()
{
	return ZEM_PASS_UP_OBJ(updateItemListState(), getFullName());
}

// Without a list the button is never empty, so a plain push button is not disabled by this. A list
// holding just "---" counts as empty, and an empty list makes the value undefined whatever the
// title says.
CErrorChain* CButton::updateItemListState()
{
	bool empty = false;
	if (CDynListObject* list = itemList.get())
	{
		CStringList items;
		list->getItems(0, items);
		empty = items.count() == 0 || (items.count() == 1 && items[0]->equals("---"));
	}
	const bool undefined = isUndefinedTitle(getAttrString("title")) || empty;
	if (CErrorChain* error = setAttrInt(CString("is-value-undefined"), undefined ? 1 : 0, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("is-item-list-empty"), empty ? 1 : 0, true), getFullName());
}

CErrorChain* CButton::onPopupToggleCheckPress(CAttrMap& params)
{
	if (CDynListObject* list = itemList.get())
	{
		CStringList items;
		list->getItems(0, items);
		// Lists of one or two items are left to onPopupToggleCheckRelease, which uses the same
		// limit; the two tests must stay opposite or a click would do both or nothing.
		if (items.count() < kMinPopupItems)
			return nullptr;
	}
	if (localPopupPath != nullptr && !localPopupPath->isEmpty() && findObject(*localPopupPath) != nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(runEvent(CString("popup-toggle"), params), getFullName());
}

CErrorChain* CButton::onPopupToggleCheckRelease()
{
	CDynListObject* list = itemList.get();
	if (list == nullptr)
		return nullptr;
	CStringList items;
	list->getItems(0, items);
	if (items.count() == 0 || items.count() >= kMinPopupItems)
		return nullptr;
	// With two items and item 1 selected, next becomes 2 and wraps to 0. A single item wraps to
	// itself and is sent again.
	std::int32_t next = getAttrInt("selected-item") + 1;
	if (next >= items.count())
		next = 0;
	// An entry that cannot be chosen ends the step; unlike selectNextItem, this does not look
	// further.
	if (!isRegularListItem(*items[next]))
		return nullptr;
	CAttrMap params;
	params.findOrInsertCStr("index")->value.setInt(next);
	return ZEM_PASS_UP_OBJ(runEvent(CString("popup-result"), params), getFullName());
}

CErrorChain* CButton::onPopupToggle(CAttrMap& params)
{
	if (CErrorChain* error = CFrame::onPopupToggle(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The base call has opened or closed the popup; only an opened one turns the button on, and
	// onPopupClosed turns it off again.
	if (!isLocalPopupOpen)
		return nullptr;
	if (CErrorChain* error = setAttrInt(CString("is-active"), 1, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Ends the press here, so that press, which tests the flag after its command, does not draw
	// the pushed look again.
	isPressed = false;
	return ZEM_PASS_UP_OBJ(lookReleased(), getFullName());
}

CErrorChain* CButton::onPopupClosed()
{
	if (CErrorChain* error = CFrame::onPopupClosed())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("is-active"), 0, true), getFullName());
}

CErrorChain* CButton::selectNextItem(std::int32_t step, bool combineChanges)
{
	CDynListObject* list = itemList.get();
	if (list == nullptr)
		return nullptr;
	const std::int32_t start = getAttrInt("selected-item");
	CStringList items;
	list->getItems(0, items);
	// Bounds the search to one round, so a list without a usable item ends it instead of looping
	// forever.
	const std::int32_t attempts = items.count();
	std::int32_t n = start;
	bool found = false;
	for (std::int32_t attempt = 0; attempt < attempts && !found; ++attempt)
	{
		items.clear();
		// The items are read anew on each try, so that the wrap and the index below fit the list
		// as it is now, even if its length has changed.
		list->getItems(0, items);
		const std::int32_t count = items.count();
		if (count == 0)
			return nullptr;
		// With four items, a step of 1 from item 3 gives 4 and wraps to 0; a step of -1 from item
		// 0 gives -1 and wraps to 3. Unusable items are passed over by further steps in the same
		// direction.
		n += step;
		if (n < 0)
			n = count - 1;
		if (n >= count)
			n = 0;
		found = isRegularListItem(*items[n]) && !list->isItemUnavailable(0, n);
	}
	// Coming round to the starting item means no other one is usable, so no event is sent.
	if (!found || n == start)
		return nullptr;
	// The selection itself is not changed here: the receiver of "popup-result" gets the index and
	// text and has to set "selected-item".
	CAttrMap params;
	params.findOrInsertCStr("combine-changes")->value.setInt(combineChanges ? 1 : 0);
	params.findOrInsertCStr("index")->value.setInt(n);
	params.findOrInsertCStr("text")->value.setFromString(*items[n]);
	return ZEM_PASS_UP_OBJ(runEvent(CString("popup-result"), params), getFullName());
}

} // namespace zem
