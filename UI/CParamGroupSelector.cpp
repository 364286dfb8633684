/*
 * Works out the current channel group and announces it when it differs from the group announced
 * last. Parameter updates, the client's group count, list changes and a new fixed index lead to
 * updateGroupIndex, which asks getGroupIndex for the group and compares it with lastGroupIndex.
 * getGroupIndex computes afresh on each call, so a reader can see a new group before its event is
 * raised. init has to bind the targets before initChilds resolves the list.
 */
#include "UI/CParamGroupSelector.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("UI/CParamGroupSelector");

CParamGroupSelector::CParamGroupSelector() = default;

CParamGroupSelector::~CParamGroupSelector() = default;

CErrorChain* CParamGroupSelector::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// No view: nothing to disable while the group parameter is missing.
	isDisabledWhenAbsent = false;
	groupSlotIndex = registerUIParam(CString(".ui-param-group"), true);
	// With no active parameter and no fixed index getGroupIndex also gives -1, so such a selector
	// announces nothing.
	lastGroupIndex = -1;
	fixedGroupIndex = -1;
	const CString updateGroupCount("update-group-count");
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	interfaceClient.listenEvent(updateGroupCount, updateGroupCount);
	activeGroupsList.bind(this, CString(), updateGroupCount, this, CString("active-groups-list"));
	activeGroupsList.listenEvent(CString("values-changed"), updateGroupCount);
	return nullptr;
}

CErrorChain* CParamGroupSelector::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A list resolved for the first time announces the first group through its change event.
	activeGroupsList.get();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("group-selector-ready"), false), getFullName());
}

CErrorChain* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setGroupIndex(value.getInt()), getFullName());
}

CErrorChain* CParamGroupSelector::onUpdateGroupCount()
{
	return ZEM_PASS_UP_OBJ(updateGroupIndex(), getFullName());
}

CErrorChain* CParamGroupSelector::onUIParamUpdate(const CUIParamUpdateInfo& /*info*/)
{
	return ZEM_PASS_UP_OBJ(updateGroupIndex(), getFullName());
}

CUIParam* CParamGroupSelector::activeGroupParam() const
{
	return isUIParamActive() ? getSlotUIParam(groupSlotIndex) : nullptr;
}

std::int32_t CParamGroupSelector::parseItemGroupIndex(const CString& value)
{
	const int at = value.findLast(";");
	if (at < 0)
		return 0;
	// The text counts groups from 1, so "Bus;3" gives 2. "Bus;0" gives -1, which both loops over
	// the list skip.
	return value.substring(at + 1).toInt(0) - 1;
}

std::int32_t CParamGroupSelector::getGroupIndex()
{
	std::int32_t candidate = fixedGroupIndex;
	// An active parameter wins over the fixed index, and its value goes on to the list check even
	// when negative.
	if (CUIParam* param = activeGroupParam())
		candidate = roundToInt32(param->getValue(0, -1)[0]);
	else if (candidate < 0)
		return candidate;
	CValueList* list = activeGroupsList.get();
	if (list == nullptr || list->getValues().isEmpty())
		return candidate;
	// With "A;2" and "B;4" listed the groups are 1 and 3: candidate 3 stays, candidate 0 becomes
	// 1. When no entry is valid the result is 0, not the candidate.
	std::int32_t firstValid = -1;
	for (const CString* value : list->getValues())
	{
		const std::int32_t group = parseItemGroupIndex(*value);
		if (group < 0)
			continue;
		if (group == candidate)
			return candidate;
		if (firstValid < 0)
			firstValid = group;
	}
	return firstValid >= 0 ? firstValid : 0;
}

CErrorChain* CParamGroupSelector::setGroupIndex(std::int32_t index)
{
	// fixedGroupIndex is left alone here, so the earlier fixed index applies again once the
	// parameter is no longer active.
	if (CUIParam* param = activeGroupParam())
	{
		// The group then follows the parameter's update.
		param->setValue(0, -1, CUIParamValues(static_cast<double>(index)));
		return nullptr;
	}
	fixedGroupIndex = index;
	return ZEM_PASS_UP_OBJ(updateGroupIndex(), getFullName());
}

CErrorChain* CParamGroupSelector::updateGroupIndex()
{
	const std::int32_t group = getGroupIndex();
	if (group == lastGroupIndex)
		return nullptr;
	// Stored before the event goes out: a handler that leads back here with the same group then
	// finds no change and the recursion ends.
	lastGroupIndex = group;
	CAttrMap params;
	params.findOrInsertCStr("index")->value.setInt(group);
	return ZEM_PASS_UP_OBJ(raiseEventParams(CString("group-change"), params, false), getFullName());
}

void CParamGroupSelector::getGroupIndexList(CArray<std::int32_t>& groups)
{
	groups.clear();
	CValueList* list = activeGroupsList.getChecked();
	if (list == nullptr)
		return;
	for (const CString* value : list->getValues())
	{
		const std::int32_t group = parseItemGroupIndex(*value);
		// The first occurrence of a group keeps its place: "A;2", "B;1", "C;2" give 1, 0.
		if (group < 0 || std::find(groups.begin(), groups.end(), group) != groups.end())
			continue;
		groups.add(group);
	}
}

} // namespace zem
