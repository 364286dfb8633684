#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace zem {

// "ui:param-group-selector": the editor's current channel group, whose values the controls show
// and edit. The group is the value of the UI parameter child "ui-param-group" (the plug-in's
// group-selection parameter) while that is active, else the fixed "group-index". A list of the
// active groups ("active-groups-list", values "title;n" with n the group plus 1) keeps the result
// to groups that exist: a group not in it becomes the first listed one. UI parameters and
// controls read getGroupIndex and follow "group-change" ("index"), raised only when the group
// changed. Main thread only, no locks.
class CParamGroupSelector : public CObject, public CUIParamUpdateHandler
{
public:
	CParamGroupSelector();
	~CParamGroupSelector() override;

	// Registers the slot ".ui-param-group", binds the interface client and the list.
	[[nodiscard]] CErrorChain* init() override;
	// Resolves the list (which announces the first group), then "group-selector-ready".
	[[nodiscard]] CErrorChain* initChilds() override;

	// "group-index": setGroupIndex.
	[[nodiscard]] virtual CErrorChain* attrGroupIndex(CAttrValue& value); ZEM_HANDLER_LINE(attrGroupIndex)
	// "update-group-count" (the client's group count, the list's "values-changed"): recomputes.
	[[nodiscard]] virtual CErrorChain* onUpdateGroupCount(); ZEM_HANDLER_LINE(onUpdateGroupCount)
	// Any value change of the group parameter recomputes the group.
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

	// The current group: the rounded parameter value or the fixed index, mapped through the
	// active groups. A negative fixed index is returned as it is.
	std::int32_t getGroupIndex();
	// Writes the group parameter while it is active, else the fixed index.
	[[nodiscard]] CErrorChain* setGroupIndex(std::int32_t index);
	// Announces a changed group with "group-change".
	[[nodiscard]] CErrorChain* updateGroupIndex();
	// The distinct valid groups of the active-groups list, in list order (none without a list).
	void getGroupIndexList(CArray<std::int32_t>& groups);
	// The group written after the last ";" of a list value (0 without one, -1 when invalid).
	static std::int32_t parseItemGroupIndex(const CString& value);

	std::int32_t getLastGroupIndex() const { return lastGroupIndex; }
	std::int32_t getFixedGroupIndex() const { return fixedGroupIndex; }

	CTarget<CValueList*> activeGroupsList;
	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	// The group parameter while the slot holds an active one, else null.
	CUIParam* activeGroupParam() const;

	std::int32_t lastGroupIndex = -1;
	std::int32_t fixedGroupIndex = -1;
	std::int32_t groupSlotIndex = 0;
};

} // namespace zem
