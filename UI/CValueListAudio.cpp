/*
 * Generates list texts from the plug-in's audio state, by a mode fixed in init: group, channel,
 * input and output names, routing labels, or the values of a parameter. init checks the mode,
 * binds the interface client or group selector it needs and creates parameter children, which are
 * filed in paramSlots by short name. A change of a count, group, parameter or its activity leads
 * to rebuildValues, and that calls collectValues, which picks the generator for the mode. While
 * isParamsActive is false, the list is emptied instead.
 */
#include "UI/CValueListAudio.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

#include <cstdint>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CValueListAudio");

namespace {

// "mode", in the order of EMode.
constexpr const char* kValueListModeNames[] = {"manual", "audio-groups", "audio-curgroup", "audio-channels", "audio-ins",
	"audio-min-max", "audio-outs", "audio-routing-labels", "audio-enum-value", "audio-param-values"};

// "routing-label-mode", in the order of ERoutingLabelMode.
constexpr const char* kRoutingLabelModeNames[] = {"full", "active-channels", "active-channel-names",
	"active-in-channel-labels", "active-groups", "active-groups-with-channels", "active-group-per-channel"};

// Short names of the UI parameters the list reads, by slot id.
struct CValueListSlotName
{
	const char* name;
	std::int32_t slot;
};
constexpr CValueListSlotName kValueListSlotNames[] = {
	{"ui-param-grouping", CValueListAudio::kSlotGrouping},
	{"ui-param-group-names", CValueListAudio::kSlotGroupNames},
	{"ui-param-in-channel-names", CValueListAudio::kSlotInChannelNames},
	{"ui-param-in-routing", CValueListAudio::kSlotInRouting},
	{"ui-param-ms-pairs", CValueListAudio::kSlotMidSidePairs},
	{"ui-param-sidechain", CValueListAudio::kSlotSidechain},
	{"ui-param-channel-mute", CValueListAudio::kSlotChannelMute},
	{"ui-param-value", CValueListAudio::kSlotValue},
	{"ui-param-group-color", CValueListAudio::kSlotGroupColor},
};

// The position in the table serves as the enum value: "audio-groups" gives 1. Both callers turn
// the -1 of an unknown text into an error.
template <std::size_t N>
std::int32_t indexOfListModeName(const char* const (&names)[N], const CString& text)
{
	for (std::size_t i = 0; i < N; ++i)
		if (text.equals(names[i]))
			return static_cast<std::int32_t>(i);
	return -1;
}

std::int32_t valueListSlotOfName(const CString& shortName)
{
	for (const CValueListSlotName& entry : kValueListSlotNames)
		if (shortName.equals(entry.name))
			return entry.slot;
	return -1;
}

// Text styles of the parameter converters by "format-id".
std::int32_t valueListFormatStyle(const CString& formatId)
{
	if (formatId.equals("knob-circle"))
		return 1;
	if (formatId.equals("automation-string") || formatId.equals("normal"))
		return 2;
	// No style of its own: collectMinMax then shows the texts of the parameter's elements instead
	// of converting evenly spaced positions.
	return -1;
}

bool isValueFormatFlag(char c)
{
	// '0' counts as a flag, so "%05.1f" reads as flag 0, width 5 and precision 1.
	return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isValueFormatDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool isValueFormatConversion(char c)
{
	return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G';
}

// Width and precision of a value format. A value far beyond what a label shows makes the C
// library allocate gigabytes or spin for seconds.
constexpr int kMaxValueFormatDigits = 64;

// Reads the digits at c as a number no larger than kMaxValueFormatDigits; false when larger.
bool readValueFormatNumber(const char*& c)
{
	// Stays 0 when no digit follows, so "%f" and "%.f" pass. Since the loop stops at the first
	// number above 64, the sum below cannot exceed 649, let alone overflow.
	int number = 0;
	for (; isValueFormatDigit(*c); ++c)
	{
		number = number * 10 + (*c - '0');
		if (number > kMaxValueFormatDigits)
			return false;
	}
	return true;
}

} // namespace

CValueListAudio::CValueListAudio() = default;

CValueListAudio::~CValueListAudio() = default;

// ---- Set-up ----

CErrorChain* CValueListAudio::init()
{
	if (CErrorChain* error = CValueList::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& modeText = getAttrString("mode");
	mode = indexOfListModeName(kValueListModeNames, modeText);
	if (mode < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText);
	isHideReserve = getAttrBool("is-hide-reserve");
	// Runs before createParams, so that requiredSlots is complete when the new parameters register
	// and report their activity.
	if (CErrorChain* error = setUpMode())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(createParams(), getFullName());
}

CErrorChain* CValueListAudio::setUpMode()
{
	switch (mode)
	{
	case kModeCurrentGroup:
		requiredSlots.add(kSlotGroupNames);
		bindGroupSelector();
		return nullptr;
	case kModeMinMax:
		format = getAttrString("format");
		// The format goes to printf: anything but one double's conversion would read or write
		// memory that is not there.
		if (!isValueFormat(format))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CValueListAudio_init_BadFormat Invalid value format '%1'.",
				format);
		maxValue = getAttrDouble("max-value");
		minValue = getAttrDouble("min-value");
		formatStyle = valueListFormatStyle(getAttrString("format-id"));
		return nullptr;
	case kModeEnumValue:
	case kModeParamValues:
		requiredSlots.add(kSlotValue);
		return nullptr;
	case kModeGroups:
		requiredSlots.add(kSlotGroupNames);
		return ZEM_PASS_UP(bindInterfaceClient("update-group-count"));
	case kModeChannels:
		return ZEM_PASS_UP(bindInterfaceClient("update-internal-channel-count"));
	case kModeInputs:
	case kModeOutputs:
		return ZEM_PASS_UP(bindInterfaceClient("update-io-channel-counts"));
	case kModeRoutingLabels:
		if (CErrorChain* error = bindInterfaceClient("update-io-channel-counts"))
			return ZEM_PASS_UP(error);
		for (std::int32_t slot : {kSlotInRouting, kSlotGroupNames, kSlotInChannelNames, kSlotGrouping})
			requiredSlots.add(slot);
		if (CErrorChain* error = readRoutingLabelMode())
			return ZEM_PASS_UP(error);
		// The two modes named here do without a current group; the others, kRoutingFull included,
		// follow the selector.
		if (routingLabelMode != kRoutingActiveGroups && routingLabelMode != kRoutingActiveGroupsWithChannels)
			bindGroupSelector();
		return nullptr;
	default:
		return nullptr;
	}
}

CErrorChain* CValueListAudio::bindInterfaceClient(const char* countEvent)
{
	// A missing client makes init fail right away. countEvent is routed to "update-values", so a
	// changed count rebuilds the list through onUpdateValues.
	interfaceClient.bind(this, CString("ui.interface-client"), CString(), nullptr, CString());
	interfaceClient.setRequired(true);
	if (interfaceClient.get() == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
	interfaceClient.listenEvent(CString(countEvent), CString("update-values"));
	return nullptr;
}

CErrorChain* CValueListAudio::readRoutingLabelMode()
{
	const CString& text = getAttrString("routing-label-mode");
	routingLabelMode = indexOfListModeName(kRoutingLabelModeNames, text);
	if (routingLabelMode >= 0)
		return nullptr;
	// The field is given a valid mode even though init fails, rather than keep the -1.
	routingLabelMode = kRoutingFull;
	return ZEM_ERROR_OBJ(nullptr, getFullName(),
		"@zemstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1", text);
}

CErrorChain* CValueListAudio::createParams()
{
	switch (mode)
	{
	case kModeGroups:
	case kModeCurrentGroup:
		return ZEM_PASS_UP(createParam("ui-param-group-names", CString("ui.group-names-bridge"), nullptr));
	case kModeInputs:
		return ZEM_PASS_UP(createParam("ui-param-in-channel-names", CString("ui.in-channel-names-bridge"), nullptr));
	case kModeMinMax:
	case kModeEnumValue:
	case kModeParamValues:
	{
		const CString& bridge = getAttrString("bridge");
		// Without a bridge no value parameter is created here, and collectMinMax formats the range
		// from min-value to max-value itself.
		if (bridge.isEmpty())
			return nullptr;
		const CString selector = getAttrString("group-selector");
		return ZEM_PASS_UP(createParam("ui-param-value", bridge, &selector));
	}
	case kModeRoutingLabels:
	{
		constexpr const char* kRequired[][2] = {{"ui-param-in-channel-names", "ui.in-channel-names-bridge"},
			{"ui-param-group-names", "ui.group-names-bridge"}, {"ui-param-grouping", "ui.grouping-bridge"},
			{"ui-param-in-routing", "ui.in-routing-bridge"}};
		for (const auto& [name, bridge] : kRequired)
			if (CErrorChain* error = createParam(name, CString(bridge), nullptr))
				return ZEM_PASS_UP(error);
		constexpr const char* kOptional[][2] = {{"ui-param-ms-pairs", "ui.ms-pairs-bridge"},
			{"ui-param-sidechain", "ui.sidechain-bridge"}, {"ui-param-channel-mute", "ui.sidechain-mute-bridge"}};
		for (const auto& [name, bridge] : kOptional)
		{
			const CString path(bridge);
			// An optional bridge that does not exist is passed over; the required ones above have
			// no such test, and a failing creation ends init.
			if (findObject(path) == nullptr)
				continue;
			if (CErrorChain* error = createParam(name, path, nullptr))
				return ZEM_PASS_UP(error);
		}
		return nullptr;
	}
	default:
		return nullptr;
	}
}

CErrorChain* CValueListAudio::createParam(const char* name, const CString& bridge, const CString* groupSelectorPath)
{
	// The bridge travels in the creation attributes, so the child has it from the start. The name
	// must be one of kValueListSlotNames, or registration finds no slot for it.
	CAttrMap attrs;
	attrs.findOrInsertCStr("bridge")->value.setFromString(bridge);
	if (groupSelectorPath != nullptr)
		attrs.findOrInsertCStr("group-selector")->value.setFromString(*groupSelectorPath);
	CObject* child = nullptr;
	return ZEM_PASS_UP(createChild(child, getAttrString("ui-param-tag"), CString(name), false, &attrs));
}

void CValueListAudio::bindGroupSelector()
{
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	groupSelector.listenEvent(CString("group-change"), CString("group-change"));
	isGroupSelectorBound = true;
	// Reads the group at once, as the event tells only of later changes.
	readGroupSelector();
}

void CValueListAudio::readGroupSelector()
{
	CParamGroupSelector* selector = groupSelector.get();
	// The selector may not be there yet; the flag makes collectValues try again at the next
	// rebuild.
	isGroupSelectorPending = selector == nullptr;
	if (selector != nullptr)
		currentGroup = selector->getGroupIndex();
}

// Accepts text with at most one conversion of a double: "%.1f dB" and "100%%" pass, while "%d",
// "%s", "%*f", "%f %f" and a lone "%" at the end do not. The scan steps through flags, width,
// precision and an optional 'l' in printf's order, so anything out of order fails at the test of
// the conversion letter.
bool CValueListAudio::isValueFormat(const CString& text)
{
	const CString narrow = text.toNarrow();
	const char* c = narrow.c_str();
	int conversions = 0;
	while (*c != '\0')
	{
		if (*c++ != '%')
			continue;
		if (*c == '%')
		{
			++c;
			continue;
		}
		while (isValueFormatFlag(*c))
			++c;
		if (!readValueFormatNumber(c))
			return false;
		if (*c == '.' && !readValueFormatNumber(++c))
			return false;
		if (*c == 'l')
			++c;
		if (!isValueFormatConversion(*c))
			return false;
		++c;
		++conversions;
	}
	return conversions <= 1;
}

// ---- Sources ----

CUIParam* CValueListAudio::getSlotParam(std::int32_t slotId) const
{
	const CParamSlot* slot = paramSlots.findValue(slotId);
	return slot != nullptr ? slot->uiParam : nullptr;
}

bool CValueListAudio::isSlotActive(std::int32_t slotId) const
{
	const CParamSlot* slot = paramSlots.findValue(slotId);
	return slot != nullptr && slot->uiParam != nullptr && slot->isActive;
}

CString CValueListAudio::slotText(std::int32_t slotId, std::int32_t element, std::int32_t style) const
{
	CString text;
	if (CUIParam* param = getSlotParam(slotId))
		param->getValueText(element, text, style, -1);
	return text;
}

// A missing parameter and an empty name both show as "?", so the entry keeps its place and the
// list indices stay aligned with the groups or channels.
CString CValueListAudio::slotTextOrUnknown(std::int32_t slotId, std::int32_t element) const
{
	CString text = slotText(slotId, element);
	return text.isEmpty() ? CString("?") : text;
}

std::int32_t CValueListAudio::slotInt(std::int32_t slotId, std::int32_t element) const
{
	CUIParam* param = getSlotParam(slotId);
	// The first value of the element. 0 also stands for a slot without a parameter, so a caller
	// that must tell the two apart needs getSlotParam.
	return param != nullptr ? roundToInt32(param->getValue(element, -1)[0]) : 0;
}

std::int32_t CValueListAudio::slotElementCount(std::int32_t slotId) const
{
	CUIParam* param = getSlotParam(slotId);
	return param != nullptr ? param->getElementCount(-1) : 0;
}

void CValueListAudio::onRegisterUIParam(CUIParam* uiParam)
{
	const std::int32_t slotId = valueListSlotOfName(uiParam->getShortName());
	if (slotId < 0)
		return;
	// The entry must exist before checkActivity, whose callbacks look the parameter up in
	// paramSlots.
	paramSlots[slotId].uiParam = uiParam;
	// Reports a change of its activity through onUIParamActivate/Deactivate.
	uiParam->checkActivity();
	// Looked up afresh, as a reference kept across the callbacks could be stale.
	if (CParamSlot* slot = paramSlots.findValue(slotId))
		slot->isActive = uiParam->isUIParamActive();
}

void CValueListAudio::onUIParamActivate(CUIParam* uiParam)
{
	CErrorChain::logAndRelease(updateParamActivity(uiParam, true));
}

void CValueListAudio::onUIParamDeactivate(CUIParam* uiParam)
{
	CErrorChain::logAndRelease(updateParamActivity(uiParam, false));
}

CErrorChain* CValueListAudio::onUIParamChange(CUIParam* /*uiParam*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

CErrorChain* CValueListAudio::updateParamActivity(CUIParam* uiParam, bool state)
{
	// Until every required slot has an entry, the list counts as inactive and is not rebuilt from
	// here.
	for (std::int32_t slotId : requiredSlots)
		if (!paramSlots.contains(slotId))
		{
			isParamsActive = false;
			return nullptr;
		}
	// Covers all registered slots, so an inactive optional parameter makes the list inactive too.
	const auto allActive = [this] {
		for (const auto& entry : paramSlots)
			if (!entry.value.isActive)
				return false;
		return true;
	};
	// Taken before the update to find the edge: with two parameters, one of them active,
	// activating the second turns false into true and rebuilds; a repeated report changes nothing
	// and does not.
	const bool wasAllActive = allActive();
	for (auto& entry : paramSlots)
		if (entry.value.uiParam == uiParam)
			entry.value.isActive = state;
	isParamsActive = allActive();
	if (isParamsActive == wasAllActive)
		return nullptr;
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

// ---- Handlers ----

CErrorChain* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value)
{
	const bool showAll = value.getBool();
	if (showAll == isShowAllGroups)
		return nullptr;
	isShowAllGroups = showAll;
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

CErrorChain* CValueListAudio::attrValueCount(CAttrValue& value)
{
	const std::int32_t count = value.getInt();
	if (count == valueCount)
		return nullptr;
	valueCount = count;
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

CErrorChain* CValueListAudio::onGroupChange(CAttrMap& params)
{
	CAttrValue* value = params.findValueCStr("index");
	bool isNumber = false;
	// The index arrives as text; a missing or non-numeric one becomes -1, for which the
	// current-group mode shows "?".
	const std::int32_t index = value != nullptr ? value->getString().toInt(-1, &isNumber) : -1;
	const std::int32_t group = isNumber ? index : -1;
	if (group == currentGroup)
		return nullptr;
	currentGroup = group;
	return ZEM_PASS_UP_OBJ(rebuildValues(), getFullName());
}

// ---- Generation ----

CErrorChain* CValueListAudio::collectValues(CStringList& list)
{
	if (isGroupSelectorPending)
		readGroupSelector();
	if (!isParamsActive)
	{
		// Drops the leading entries as well, so an inactive list has no "---" either.
		list.clear();
		return nullptr;
	}
	// Fetched here just for the two modes whose loops below use it; collectGroups and
	// collectInputs get their own. A null client leaves the list without generated entries.
	CAudioInterfaceClient* client = mode == kModeChannels || mode == kModeOutputs ? interfaceClient.get() : nullptr;
	switch (mode)
	{
	case kModeManual:
		return ZEM_PASS_UP_OBJ(CValueList::collectValues(list), getFullName());
	case kModeGroups:
		collectGroups(list);
		return nullptr;
	case kModeCurrentGroup:
		// Before the selector knows a group there is no name to show.
		list.add(currentGroup >= 0 ? slotTextOrUnknown(kSlotGroupNames, currentGroup) : CString("?"));
		return nullptr;
	case kModeChannels:
		for (std::int32_t k = 0; client != nullptr && k < client->getInternalChannelCount(); ++k)
		{
			CString number;
			number.appendCodePoint(static_cast<char32_t>(49 + k));
			list.add(number);
		}
		return nullptr;
	case kModeInputs:
		collectInputs(list);
		return nullptr;
	case kModeMinMax:
		collectMinMax(list);
		return nullptr;
	case kModeOutputs:
		for (std::int32_t n = 1; client != nullptr && n <= client->getOutputChannelCount(); ++n)
		{
			CString name("OUT");
			name.append(CString::fromInt(n));
			list.add(name);
		}
		return nullptr;
	case kModeRoutingLabels:
		return ZEM_PASS_UP_OBJ(buildRoutingLabels(list), getFullName());
	case kModeEnumValue:
		enumerateValues(list);
		return nullptr;
	case kModeParamValues:
		collectParamValues(list);
		return nullptr;
	default:
		return nullptr;
	}
}

void CValueListAudio::collectGroups(CStringList& list)
{
	CAudioInterfaceClient* client = interfaceClient.get();
	// The count is the client's, the names are the parameter's; a group the parameter has no text
	// for appears as "?".
	for (std::int32_t group = 0; client != nullptr && group < client->getGroupCount(); ++group)
		list.add(slotTextOrUnknown(kSlotGroupNames, group));
}

void CValueListAudio::collectInputs(CStringList& list)
{
	CAudioInterfaceClient* client = interfaceClient.get();
	if (client == nullptr)
		return;
	const std::int32_t inputs = client->getInputChannelCount();
	// The sidechain channels are the last inputs: of 4 inputs with 2 sidechain channels, indices 2
	// and 3 are shown in parentheses.
	const std::int32_t firstSidechain = inputs - client->getSidechainChannelCount();
	for (std::int32_t i = 0; i < inputs; ++i)
	{
		CString name = slotTextOrUnknown(kSlotInChannelNames, i);
		if (i < firstSidechain)
		{
			list.add(name);
			continue;
		}
		CString bracketed("(");
		bracketed.append(name);
		bracketed.append(")");
		list.add(bracketed);
	}
}

void CValueListAudio::collectMinMax(CStringList& list)
{
	CUIParam* param = getSlotParam(kSlotValue);
	const CString narrowFormat = format.toNarrow();
	for (std::int32_t i = 0; i < valueCount; ++i)
	{
		// Evenly spaced positions from 0 to 1: 5 values give 0, 0.25, 0.5, 0.75 and 1. A single
		// value takes the middle, which also avoids dividing by zero.
		const double x = valueCount == 1 ? 0.5 : static_cast<double>(i) / (valueCount - 1);
		if (param != nullptr && formatStyle < 0)
			list.add(slotText(kSlotValue, i));
		else if (param != nullptr)
		{
			CParamBridge* bridge = param->getBridge();
			// The position is a normalized value here, turned into text by the bridge in the
			// chosen style.
			list.add(bridge != nullptr ? bridge->getNormValueText(0, formatStyle, x) : CString());
		}
		else
		{
			// The format was checked in init: one double's conversion at most.
			char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
			// With a range of -60 to 0, the position 0.25 gives -45. A text longer than the buffer
			// is cut to 127 characters.
			const int written = std::snprintf(text, sizeof text, narrowFormat.c_str(), minValue + (maxValue - minValue) * x);
#pragma GCC diagnostic pop
			list.add(written >= 0 ? text : "");
		}
	}
}

void CValueListAudio::collectParamValues(CStringList& list)
{
	const std::int32_t count = slotElementCount(kSlotValue);
	for (std::int32_t element = 0; element < count; ++element)
		list.add(slotText(kSlotValue, element, 1));
}

void CValueListAudio::enumerateValues(CStringList& list)
{
	CUIParam* param = getSlotParam(kSlotValue);
	if (param == nullptr)
		return;
	const bool isIndexMode = getAttrBool("is-enum-index-mode");
	// 64 bits wide, so that stepping past the ends of the 32-bit range cannot overflow, neither by
	// ++v at the top nor by --v at the bottom.
	std::int64_t low = getAttrInt("enum-min-index");
	std::int64_t high = getAttrInt("enum-max-index");
	if (!isIndexMode)
	{
		// Outside index mode the parameter's own range, rounded to integers, replaces the two
		// attributes.
		low = roundToInt32(param->getMinValue(0));
		high = roundToInt32(param->getMaxValue(0));
	}
	// The top of the item-index range: a parameter without a range of its own.
	if (high == 8388608 || high <= low)
		return;
	CParamBridge* bridge = param->getBridge();
	bool isNumeric = false;
	for (std::int64_t v = low; v <= high; ++v)
	{
		const std::int32_t value = static_cast<std::int32_t>(v);
		if (isIndexMode)
		{
			list.add(slotText(kSlotValue, value));
			continue;
		}
		CString text;
		if (isNumeric)
		{
			// The "---" entry stands in for 0, so a numeric range of 0 to 3 lists "---" and the
			// numbers 1 to 3.
			if (value == 0 && isAddingEmptyValue())
				continue;
			text = CString::fromInt(value);
			// The "---" entry shifts the indices: the item keeps its value after the separator.
			if (!getSeparator().isEmpty() && isAddingEmptyValue())
			{
				// With the separator ";" the value 5 becomes "5;5": rebuildValues shows "5" and
				// the item still ends in the value.
				text.append(getSeparator());
				text.append(CString::fromInt(value));
			}
		}
		else
			text = bridge != nullptr ? bridge->getPlainValueText(0, 0, static_cast<double>(value)) : CString();
		const bool isReserve = text.equals("Reserve");
		if (isReserve && v == low && !isNumeric)
		{
			// A parameter whose first text is "Reserve" is listed by its numbers.
			isNumeric = true;
			// Undone by the loop's ++v, so the first value is visited again, now as a number.
			// isNumeric keeps this from happening twice.
			--v;
			continue;
		}
		// Ends the list at the first such text instead of skipping it, so later values are left
		// out too. Numeric texts do not equal it, so a list by numbers runs to its end.
		if (isReserve && isHideReserve)
			return;
		list.add(text);
	}
}

} // namespace zem
