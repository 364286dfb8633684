#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

namespace zem {

// "ui:selector-group-minimal2": shows which channel group the controls edit and lets the user
// pick another. The group itself belongs to the group selector ("group-selector"); a control
// array ("value-selector") shows it as the item of the group list ("audio-group-list", items
// "title;n") that names it, and its popup's choice comes back here as "popup-result". The hint
// ("hint", every "%s" replaced) names the channels of the current group ("audio-channel-list").
// The shown group is remembered before the value selector hears of it, so that its forwarded
// result, marked internal, finds nothing to do. Main thread.
class CSelectorGroupMinimal : public CView
{
public:
	CSelectorGroupMinimal() = default;
	~CSelectorGroupMinimal() override;

	[[nodiscard]] CErrorChain* initChilds() override;
	// The view's own handling first; then the group named by "object-value-string" is shown and,
	// unless "is-internal", made current.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;
	// "update": the group selector's group in the value selector.
	[[nodiscard]] virtual CErrorChain* onUpdate(); ZEM_HANDLER_LINE(onUpdate)
	// "update-hint": the hint again from the channel list.
	[[nodiscard]] virtual CErrorChain* onUpdateHint(); ZEM_HANDLER_LINE(onUpdateHint)

	// Shows the group when it or its item changed; with `apply` it also becomes current.
	[[nodiscard]] CErrorChain* selectGroup(std::int32_t group, bool apply);

	// Every "%s" of the template replaced by the text, left to right; the inserted text is
	// never searched.
	static CString fillTemplate(const CString& hintTemplate, const CString& text);

	std::int32_t getShownGroup() const { return shownGroup; }
	std::int32_t getShownItem() const { return shownItem; }

private:
	// The index of the first item naming the group; 0 when none does.
	std::int32_t findItemOf(const CValueList& list, std::int32_t group) const;

	CTarget<CValueList*> channelList;
	CTarget<CValueList*> groupList;
	CString hintTemplate;
	std::int32_t shownGroup = -1;
	std::int32_t shownItem = -1;
	CTarget<CParamGroupSelector*> groupSelector;
};

} // namespace zem
