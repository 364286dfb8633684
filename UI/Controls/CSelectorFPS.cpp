/*
 * Lights the button whose title reads as the current rate, and passes a pressed button's title on
 * for storing. Incoming values run from attrValue through selectValueButton to "active-button",
 * which leads back into setActiveButton as a change that is no press.
 */
#include "UI/Controls/CSelectorFPS.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorFPS");

CErrorChain* CSelectorFPS::initChilds()
{
	if (CErrorChain* error = CSelector::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	bindSharedAttribute();
	return ZEM_PASS_UP_OBJ(selectValueButton(), getFullName());
}

CErrorChain* CSelectorFPS::selectValueButton()
{
	const std::int32_t value = getAttrInt("value");
	std::int32_t match = -1;
	for (int i = 0; i < buttons.count() && match < 0; ++i)
		if (buttons[i]->getAttrString("title").toInt(0) == value)
			match = i;
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("active-button"), match, true), getFullName());
}

CErrorChain* CSelectorFPS::setActiveButton(std::int32_t index, bool isFromPress)
{
	// Read before the base call, which can change activeIndex; storePressed needs the old index to
	// tell whether the press changed anything.
	const std::int32_t before = activeIndex;
	if (CErrorChain* error = CSelector::setActiveButton(index, isFromPress))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool isButton = index >= 0 && index < buttons.count();
	return ZEM_PASS_UP_OBJ(
		storePressed(before, index, isFromPress, isButton ? buttons[index]->getAttrString("title") : CString()), getFullName());
}

CErrorChain* CSelectorFPS::attrValue(CAttrValue& /*value*/)
{
	// The argument goes unused: selectValueButton reads "value" itself.
	return ZEM_PASS_UP_OBJ(selectValueButton(), getFullName());
}

} // namespace zem
