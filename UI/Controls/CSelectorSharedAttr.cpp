/*
 * Translates between button indexes and a shared number that differs from them by a fixed
 * increment. It is subtracted when a value comes in through initChilds or attrValue, and added
 * when setActiveButton offers a press to storePressed.
 */
#include "UI/Controls/CSelectorSharedAttr.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorSharedAttr");

CErrorChain* CSelectorSharedAttr::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Must be read before initChilds, which already uses it to find the first active button.
	valueIncrement = getAttrInt("value-incr");
	return nullptr;
}

CErrorChain* CSelectorSharedAttr::initChilds()
{
	if (CErrorChain* error = CSelector::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	bindSharedAttribute();
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("active-button"), getAttrInt("value") - valueIncrement, true), getFullName());
}

CErrorChain* CSelectorSharedAttr::setActiveButton(std::int32_t index, bool isFromPress)
{
	// Taken before the base call can change it, for storePressed to compare with.
	const std::int32_t before = activeIndex;
	if (CErrorChain* error = CSelector::setActiveButton(index, isFromPress))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// storePressed stores nothing for an index that is no button's: index + increment would
	// hand the setting a level no button offers.
	const bool isButton = index >= 0 && index < buttons.count();
	return ZEM_PASS_UP_OBJ(
		storePressed(before, index, isFromPress, isButton ? CString::fromInt(index + valueIncrement) : CString()), getFullName());
}

CErrorChain* CSelectorSharedAttr::attrValue(CAttrValue& value)
{
	// With the increment 1, value 3 selects index 2, and value 0 gives -1, which leaves no button
	// active.
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("active-button"), value.getInt() - valueIncrement, true), getFullName());
}

} // namespace zem
