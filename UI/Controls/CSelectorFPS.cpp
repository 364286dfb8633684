#include "UI/Controls/CSelectorFPS.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorFPS");

CSelectorFPS::~CSelectorFPS()
{
	sharedAttribute.reset();
}

CErrorChain* CSelectorFPS::initChilds()
{
	if (CErrorChain* error = CSelector::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	sharedAttribute.bind(this, CString(), CString(), nullptr, CString("shared-attribute"));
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
	const std::int32_t before = activeIndex;
	if (CErrorChain* error = CSelector::setActiveButton(index, isFromPress))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (activeIndex == before || !isFromPress || index < 0 || index >= buttons.count())
		return nullptr;
	CSharedAttribute* shared = sharedAttribute.get();
	if (shared == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(shared->storeValue(buttons[index]->getAttrString("title")), getFullName());
}

CErrorChain* CSelectorFPS::attrValue(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(selectValueButton(), getFullName());
}

} // namespace zem
