#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

#include <cstdint>

namespace zem {

class CUIParam;

// "ui:value-list": a value list whose texts are generated from the instance's state, by "mode":
// group names, the current group's name, internal channels, inputs, outputs, value labels
// between a minimum and a maximum, the texts of an enumerated parameter, a parameter's element
// texts, and routing labels (which inputs feed which internal channel, mid/side pairs, side-chain
// keys, mutes, groups in use). The sources are UI parameters the list creates as its children
// and follows in plain mode (told apart by short name), the editor's interface client (counts)
// and a group selector (the current group); every change of a source rebuilds the list, which
// raises "values-changed" only when a text changed. While a source parameter is missing or
// inactive the list is empty. Main thread only, no locks.
class CValueListAudio : public CValueList, public CUIParamUpdateHandler
{
public:
	enum EMode : std::int32_t
	{
		kModeManual = 0,
		kModeGroups = 1,
		kModeCurrentGroup = 2,
		kModeChannels = 3,
		kModeInputs = 4,
		kModeMinMax = 5,
		kModeOutputs = 6,
		kModeRoutingLabels = 7,
		kModeEnumValue = 8,
		kModeParamValues = 9,
	};
	enum ERoutingLabelMode : std::int32_t
	{
		kRoutingFull = 0,
		kRoutingActiveChannels = 1,
		kRoutingActiveChannelNames = 2,
		kRoutingActiveInChannelLabels = 3,
		kRoutingActiveGroups = 4,
		kRoutingActiveGroupsWithChannels = 5,
		kRoutingActiveGroupPerChannel = 6,
	};
	// Slots by the short name of the UI parameter that registers.
	enum ESlot : std::int32_t
	{
		kSlotGrouping = 0,
		kSlotGroupNames = 1,
		kSlotInChannelNames = 2,
		kSlotInRouting = 3,
		kSlotMidSidePairs = 6,
		kSlotSidechain = 7,
		kSlotChannelMute = 8,
		kSlotValue = 9,
		kSlotGroupColor = 10,
	};

	CValueListAudio();
	~CValueListAudio() override;

	// The mode, its sources and the UI parameters it reads.
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* collectValues(CStringList& list) override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// "routing-label-show-all-groups": routing labels of every group, not only the current one.
	[[nodiscard]] virtual CErrorChain* attrRoutingLabelShowAllGroups(CAttrValue& value); ZEM_HANDLER_LINE(attrRoutingLabelShowAllGroups)
	// "value-count": the number of value labels in mode "audio-min-max".
	[[nodiscard]] virtual CErrorChain* attrValueCount(CAttrValue& value); ZEM_HANDLER_LINE(attrValueCount)
	// "group-change" of the group selector ("index").
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& params); ZEM_HANDLER_LINE(onGroupChange)

	// A slot's UI parameter became active or inactive: the list empties or fills again.
	[[nodiscard]] CErrorChain* updateParamActivity(CUIParam* uiParam, bool state);
	// Appends the routing labels of the routing-label mode.
	[[nodiscard]] CErrorChain* buildRoutingLabels(CStringList& list);
	// A printf format that reads one double and nothing else: at most one f, e or g conversion
	// (flags, width and precision of at most 64; "%%" besides).
	static bool isValueFormat(const CString& format);

	std::int32_t getMode() const { return mode; }
	std::int32_t getRoutingLabelMode() const { return routingLabelMode; }
	std::int32_t getCurrentGroup() const { return currentGroup; }
	bool areParamsActive() const { return isParamsActive; }
	CUIParam* getSlotParam(std::int32_t slotId) const;

	CTarget<CParamGroupSelector*> groupSelector;
	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	struct CParamSlot
	{
		bool isActive = false;
		// Not owned: the UI parameter is a child of the list.
		CUIParam* uiParam = nullptr;
	};
	// What the routing labels are built from, read afresh at every build.
	struct CRouting;

	[[nodiscard]] CErrorChain* setUpMode();
	[[nodiscard]] CErrorChain* bindInterfaceClient(const char* countEvent);
	[[nodiscard]] CErrorChain* createParams();
	[[nodiscard]] CErrorChain* createParam(const char* name, const CString& bridge, const CString* groupSelectorPath);
	[[nodiscard]] CErrorChain* readRoutingLabelMode();
	// Binds the selector named by "group-selector" and reads its group; a selector that does not
	// resolve yet leaves the group unknown (-1) and is read again at the next rebuild.
	void bindGroupSelector();
	void readGroupSelector();
	bool isSlotActive(std::int32_t slotId) const;
	// The slot's value text of an element in the parameter's own group; empty without one.
	CString slotText(std::int32_t slotId, std::int32_t element, std::int32_t style = 0) const;
	CString slotTextOrUnknown(std::int32_t slotId, std::int32_t element) const;
	// The slot's value of an element, rounded; 0 without one.
	std::int32_t slotInt(std::int32_t slotId, std::int32_t element) const;
	std::int32_t slotElementCount(std::int32_t slotId) const;

	void collectGroups(CStringList& list);
	void collectInputs(CStringList& list);
	void collectMinMax(CStringList& list);
	void collectParamValues(CStringList& list);
	void enumerateValues(CStringList& list);

	void readRouting(CRouting& routing) const;
	CString joinedInputs(const CRouting& routing, std::int32_t channel) const;
	void appendChannelLabel(const CRouting& routing, std::int32_t channel, CStringList& list,
		CTreeMap<std::int32_t, std::int32_t>& groupsInUse) const;
	void appendGroupsInUse(const CTreeMap<std::int32_t, std::int32_t>& groupsInUse, CStringList& list);
	void appendGroupPerChannel(const CRouting& routing, CStringList& list) const;

	CTreeMap<std::int32_t, CParamSlot> paramSlots;
	std::int32_t currentGroup = -1;
	CString format;
	std::int32_t formatStyle = -1;
	bool isParamsActive = true;
	bool isHideReserve = false;
	bool isShowAllGroups = false;
	std::int32_t mode = kModeManual;
	CArray<std::int32_t> requiredSlots;
	std::int32_t routingLabelMode = kRoutingFull;
	std::int32_t valueCount = 0;
	double minValue = 0.0;
	double maxValue = 0.0;
	bool isGroupSelectorBound = false;
	bool isGroupSelectorPending = false;
};

} // namespace zem
