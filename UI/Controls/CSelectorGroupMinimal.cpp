/*
 * Keeps three things in step: the group selector's current group, the item shown by the value
 * selector, and the hint naming the channels. Changes from outside enter through onUpdate and only
 * alter what is shown, while a popup choice enters through onPopupResult and is also made current.
 * Both meet in selectGroup, whose remembered group and item stop the events it triggers from
 * circling.
 */
#include "UI/Controls/CSelectorGroupMinimal.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CControlArray.h"
#include "UI/CWindowSharedData.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelectorGroupMinimal");

CSelectorGroupMinimal::~CSelectorGroupMinimal()
{
	groupSelector.reset();
	channelList.reset();
	groupList.reset();
}

CErrorChain* CSelectorGroupMinimal::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The template has to be kept before onUpdateHint first runs, because that method overwrites
	// the "hint" attribute and the "%s" would be lost for later updates.
	hintTemplate = getAttrString("hint");
	channelList.bind(this, CString(), CString(), nullptr, CString("audio-channel-list"));
	channelList.setRequired(true);
	channelList.listenEvent(CString("values-changed"), CString("update-hint"));
	groupList.bind(this, CString(), CString(), nullptr, CString("audio-group-list"));
	groupList.setRequired(true);
	groupList.listenEvent(CString("values-changed"), CString("update"));
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	groupSelector.listenEvent(CString("group-change"), CString("update"));
	// The listeners above report later changes only, so the first state is shown by hand.
	if (CErrorChain* error = onUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(onUpdateHint(), getFullName());
}

// With the items "Main;0" and "Drums;2", group 2 gives item 1, and group 5 falls back to item 0.
std::int32_t CSelectorGroupMinimal::findItemOf(const CValueList& list, std::int32_t group) const
{
	const CStringList& items = list.getValues();
	for (int i = 0; i < items.count(); ++i)
		if (CParamGroupSelector::parseItemGroupIndex(*items[i]) == group)
			return i;
	return 0;
}

CErrorChain* CSelectorGroupMinimal::selectGroup(std::int32_t group, bool apply)
{
	CControlArray* valueSelector = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("value-selector"), valueSelector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (valueSelector == nullptr)
		return nullptr;
	// Both are required and the editor always has them; without either there is nothing to
	// show the group by, nor anywhere to make it current.
	CValueList* list = groupList.get();
	CParamGroupSelector* selector = groupSelector.get();
	if (list == nullptr || selector == nullptr)
		return nullptr;
	const std::int32_t item = findItemOf(*list, group);
	// The item is compared as well as the group, since a changed list can move the same group to
	// another index.
	if (item != shownItem || group != shownGroup)
	{
		shownGroup = group;
		shownItem = item;
		CAttrMap params;
		params.findOrInsertCStr("index")->value.setInt(item);
		// Group 3 is sent as ";3", the form of a list item with an empty title, so
		// parseItemGroupIndex can read it back in onPopupResult.
		params.findOrInsertCStr("object-value-string")->value.setFromString(CString(";") + CString::fromInt(group));
		params.findOrInsertCStr("is-internal")->value.setInt(1);
		if (CErrorChain* error = valueSelector->runEvent(CString("popup-result"), params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!apply)
		return nullptr;
	// Reached for a user's choice. If the new group comes back as "group-change", onUpdate finds
	// the same group and item already remembered and sends no further event.
	return ZEM_PASS_UP_OBJ(selector->setGroupIndex(group), getFullName());
}

CErrorChain* CSelectorGroupMinimal::onPopupResult(CAttrMap& params)
{
	if (CErrorChain* error = CView::onPopupResult(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrValue* text = params.findValueCStr("object-value-string");
	const std::int32_t group = CParamGroupSelector::parseItemGroupIndex(text != nullptr ? text->getString() : CString());
	CAttrValue* internal = params.findValueCStr("is-internal");
	bool ok = false;
	// Only a flag that is present, readable and true counts as internal; otherwise the choice is
	// applied to the group selector.
	const bool isInternal = internal != nullptr && internal->getBool(&ok) && ok;
	return ZEM_PASS_UP_OBJ(selectGroup(group, !isInternal), getFullName());
}

CErrorChain* CSelectorGroupMinimal::onUpdate()
{
	CParamGroupSelector* selector = groupSelector.get();
	if (selector == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(selectGroup(selector->getGroupIndex(), false), getFullName());
}

CString CSelectorGroupMinimal::fillTemplate(const CString& hintTemplate, const CString& text)
{
	CString result = hintTemplate;
	stringReplaceAll(result, "%s", text);
	return result;
}

CErrorChain* CSelectorGroupMinimal::onUpdateHint()
{
	CValueList* list = channelList.get();
	if (list == nullptr)
		return nullptr;
	// Channels "L" and "R" become "L, R"; an empty list becomes "N/A", so the hint still reads as
	// a sentence.
	CString names;
	const CStringList& channels = list->getValues();
	for (int i = 0; i < channels.count(); ++i)
	{
		if (i > 0)
			names.append(", ");
		names.append(*channels[i]);
	}
	if (names.isEmpty())
		names = "N/A";
	if (CErrorChain* error = setAttrLiteral(CString("hint"), fillTemplate(hintTemplate, names), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CWindowSharedData* shared = getSharedData();
	return shared != nullptr ? ZEM_PASS_UP_OBJ(shared->setHintView(), getFullName()) : nullptr;
}

} // namespace zem
