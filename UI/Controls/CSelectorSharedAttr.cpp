#include "UI/Controls/CSelectorSharedAttr.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorSharedAttr");

CSelectorSharedAttr::~CSelectorSharedAttr()
{
	sharedAttribute.reset();
}

CErrorChain* CSelectorSharedAttr::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	valueIncrement = getAttrInt("value-incr");
	return nullptr;
}

CErrorChain* CSelectorSharedAttr::initChilds()
{
	if (CErrorChain* error = CSelector::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	sharedAttribute.bind(this, CString(), CString(), nullptr, CString("shared-attribute"));
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("active-button"), getAttrInt("value") - valueIncrement, true), getFullName());
}

CErrorChain* CSelectorSharedAttr::setActiveButton(std::int32_t index, bool isFromPress)
{
	const std::int32_t before = activeIndex;
	if (CErrorChain* error = CSelector::setActiveButton(index, isFromPress))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A press that lit no button (an index that is no button's) stands for no value: storing
	// index + increment would hand the setting a level no button offers.
	if (activeIndex == before || !isFromPress || index < 0 || index >= buttons.count())
		return nullptr;
	CSharedAttribute* shared = sharedAttribute.get();
	if (shared == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(shared->storeValue(CString::fromInt(index + valueIncrement)), getFullName());
}

CErrorChain* CSelectorSharedAttr::attrValue(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("active-button"), value.getInt() - valueIncrement, true), getFullName());
}

} // namespace zem
