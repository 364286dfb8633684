/*
 * Keeps an overlay of rows in step with the active channel groups and centres it on the view that
 * owns it. show() switches the view state, the controller's flag and isShown together.
 * updateItems() then collects names and values through getGroupValues(), grows or shrinks the set
 * of rows to match, writes the texts and ends in placeOverOwner(). As updateItems() returns at
 * once while isShown is false, show(true) has to come first.
 */
#include "UI/Controls/CMultiChangeDisplay.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewBaseState.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CMultiChangeDisplay");

namespace {

// A row asked to leave: hidden at once, released by its parent later. It no longer counts as a
// row, so that it is neither released twice nor written into while it waits.
bool isLeavingRow(const CObject* row)
{
	return row->getAttrBool("is-hidden");
}

} // namespace

CMultiChangeDisplay::CMultiChangeDisplay() = default;

CMultiChangeDisplay::~CMultiChangeDisplay()
{
	controllerTarget.reset();
	ownerTarget.reset();
}

CErrorChain* CMultiChangeDisplay::init()
{
	if (CErrorChain* error = CFrame::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	element = getAttrInt("element");
	isShown = false;
	offsetY = getAttrDouble("offset-y");
	ownerTarget.bind(this, CString(), CString(), nullptr, CString("owner-path"));
	ownerTarget.setRequired(true);
	controllerTarget.bind(this, CString(), CString(), nullptr, CString("ui-param-controller-path"));
	controllerTarget.setRequired(true);
	return nullptr;
}

CErrorChain* CMultiChangeDisplay::attrOffsetY(CAttrValue& value)
{
	offsetY = value.getDouble();
	return nullptr;
}

CErrorChain* CMultiChangeDisplay::attrElement(CAttrValue& value)
{
	element = value.getInt();
	return nullptr;
}

CErrorChain* CMultiChangeDisplay::show(bool isShow)
{
	CUIParamController* controller = controllerTarget.get();
	// A repeated call with the same value ends here, so this method touches the state and the
	// controller only on a transition.
	if (controller == nullptr || isShow == isShown)
		return nullptr;
	const CString state("show");
	if (CErrorChain* error = isShow ? setState(state, false) : unsetState(state, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Set only after the state change succeeded: on a failure both flags keep their old values and
	// the call can be repeated.
	controller->isMultiChange = isShow;
	isShown = isShow;
	return nullptr;
}

CErrorChain* CMultiChangeDisplay::getGroupValues(CStringList& names, CStringList& values)
{
	// Emptied before the lookups, so without a controller or parameter the caller gets two empty
	// lists, and updateItems() then retires its rows.
	names.clear();
	values.clear();
	CUIParamController* controller = controllerTarget.get();
	CUIParam* uiParam = controller != nullptr ? controller->getUIParam() : nullptr;
	if (uiParam == nullptr)
		return nullptr;
	CValueList* list = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("active-audio-groups"), list, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList pieces;
	for (const CString* entry : list->getItems())
	{
		entry->split(pieces, U';', true, true);
		// A malformed entry is skipped for both lists. They must stay equally long, as
		// updateItems() indexes values by the count of names.
		if (pieces.count() != 2)
			continue;
		names.add(*pieces[0]);
		CString text;
		// Entries count groups from 1, this call from 0: "Left;1" asks for group 0.
		uiParam->getValueText(element, text, 0, pieces[1]->toInt(0) - 1);
		values.add(text);
	}
	return nullptr;
}

CErrorChain* CMultiChangeDisplay::updateItems()
{
	if (!isShown)
		return nullptr;
	CView* owner = ownerTarget.get();
	if (owner == nullptr)
		return nullptr;
	CStringList names;
	CStringList values;
	if (CErrorChain* error = getGroupValues(names, values))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CView* items = nullptr;
	if (CErrorChain* error = findObjectChecked(CString(".items"), items))
		return ZEM_PASS_UP_OBJ(error, getFullName());

	// Gathered separately because leaving rows may still be among the children, so a child index
	// is not a row index.
	CArray<CObject*> rows;
	for (int i = 0; i < items->getChildCount(); ++i)
		if (!isLeavingRow(items->getChild(i)))
			rows.add(items->getChild(i));
	const CString& itemTag = getAttrString("multichange-item-tag");
	while (rows.count() < names.count())
	{
		CObject* row = nullptr;
		if (CErrorChain* error = items->createChild(row, itemTag, CString("item"), true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		rows.add(row);
	}
	// With five rows and three names, rows 4 and 3 go. The hidden mark is set first, since it is
	// what isLeavingRow() tests on the next update.
	for (int i = rows.count() - 1; i >= names.count(); --i)
	{
		if (CErrorChain* error = rows[i]->setAttrInt(CString("is-hidden"), 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		rows[i]->releaseBridged();
	}
	for (int i = 0; i < names.count(); ++i)
	{
		if (CErrorChain* error = rows[i]->setAttr(CString("group-name"), *names[i], true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = rows[i]->setAttr(CString("value"), *values[i], true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// The new texts can change the width that placeOverOwner() reads, so the layout comes before
	// the placement.
	if (CErrorChain* error = updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(placeOverOwner(owner), getFullName());
}

// Centred over the owner, pushed back inside the window horizontally (the right edge wins when
// the display is wider than the window). Both borders are offsets from the owner's top-left
// corner, as the display is an overlay inside it.
CErrorChain* CMultiChangeDisplay::placeOverOwner(CView* owner)
{
	CViewArea* area = viewArea();
	CViewArea* ownerArea = owner->viewArea();
	CView* root = getRootView();
	CViewArea* rootArea = root != nullptr ? root->viewArea() : nullptr;
	if (area == nullptr || ownerArea == nullptr || rootArea == nullptr)
		return nullptr;
	const double ownerWidth = ownerArea->value(CViewArea::ClipWidth);
	const double ownerLeft = ownerArea->value(CViewArea::ClipX);
	const double width = area->value(CViewArea::ClipWidth);
	const double rootWidth = rootArea->value(CViewArea::ClipWidth);
	// An owner at 10, 40 wide, with a display 100 wide in a window of 300: centring gives -30, the
	// left limit raises it to -10, which is the window's edge. In a window of 80 the right limit
	// is -30 and wins.
	const double left = std::min(rootWidth - width - ownerLeft, std::max(-ownerLeft, (ownerWidth - width) / 2.0));
	area->setOuterBorderLeft(left);
	// The attribute is unscaled, so it is multiplied here: 8 at a scale of 1.5 becomes 12.
	area->setOuterBorderTop(offsetY * root->visualScale());
	return nullptr;
}

} // namespace zem
