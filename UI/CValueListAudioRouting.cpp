// The routing labels of CValueListAudio: which inputs feed each internal channel, mid/side
// pairs, side-chain keys, mutes and the groups in use.
#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"
#include "UI/CValueListAudio.h"
#include "UI/ListItemText.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CValueListAudioRouting");

struct CValueListAudio::CRouting
{
	// Per input channel (side-chain inputs included).
	CStringList names;
	// Per input: the internal channel it feeds, -1 for none.
	CArray<std::int32_t> feedOf;
	// Per internal channel.
	std::int32_t channelCount = 0;
	CArray<std::int32_t> groupOf;
	CArray<std::int32_t> inputCountOf;
	CArray<std::uint8_t> isMuted;
	// The mid/side pair (0-based) of a fed channel, -1 for none.
	CArray<std::int32_t> pairOf;
	// The channel that keys a fed channel's side-chain, -1 for none.
	CArray<std::int32_t> keyOf;

	bool isChannel(std::int32_t c) const { return c >= 0 && c < channelCount; }
	bool isFed(std::int32_t c) const { return isChannel(c) && inputCountOf[c] > 0; }
	// The two channels of c's pair, mid first; false unless the pair has exactly two.
	bool findPair(std::int32_t c, std::int32_t& mid, std::int32_t& side) const
	{
		if (!isChannel(c) || pairOf[c] < 0)
			return false;
		std::int32_t members = 0;
		for (std::int32_t other = 0; other < channelCount; ++other)
		{
			if (pairOf[other] != pairOf[c])
				continue;
			if (++members == 1)
				mid = other;
			else
				side = other;
		}
		return members == 2;
	}
};

namespace {

// A text made of one character per channel: "1" for channel 0, the next codes after "9".
CString routingChannelNumber(std::int32_t channel)
{
	CString text;
	text.appendCodePoint(static_cast<char32_t>(49 + static_cast<std::uint32_t>(channel)));
	return text;
}

template <typename T>
void fillRoutingArray(CArray<T>& array, std::int32_t count, T value)
{
	array.setCount(count);
	for (T& entry : array)
		entry = value;
}

} // namespace

void CValueListAudio::readRouting(CRouting& routing) const
{
	CAudioInterfaceClient* client = const_cast<CTarget<CAudioInterfaceClient*>&>(interfaceClient).get();
	const std::int32_t inputs = client != nullptr ? client->getInputChannelCount() : 0;
	for (std::int32_t i = 0; i < inputs; ++i)
		routing.names.add(slotTextOrUnknown(kSlotInChannelNames, i));
	const std::int32_t channels = slotElementCount(kSlotGrouping);
	routing.channelCount = channels > 0 ? channels : 0;
	fillRoutingArray<std::int32_t>(routing.groupOf, routing.channelCount, 0);
	fillRoutingArray<std::int32_t>(routing.inputCountOf, routing.channelCount, 0);
	fillRoutingArray<std::uint8_t>(routing.isMuted, routing.channelCount, 0);
	fillRoutingArray<std::int32_t>(routing.pairOf, routing.channelCount, -1);
	fillRoutingArray<std::int32_t>(routing.keyOf, routing.channelCount, -1);
	for (std::int32_t c = 0; c < routing.channelCount; ++c)
		routing.groupOf[c] = slotInt(kSlotGrouping, c);
	if (isSlotActive(kSlotChannelMute))
	{
		CUIParam* mute = getSlotParam(kSlotChannelMute);
		for (std::int32_t c = 0; c < routing.channelCount; ++c)
			routing.isMuted[c] = mute->getValue(c, -1)[0] >= 0.5 ? 1 : 0;
	}
	// Inputs routed beyond the internal channels, and routing elements beyond the inputs named,
	// are ignored.
	const std::int32_t routed = slotElementCount(kSlotInRouting);
	const std::int32_t feeds = routed < routing.names.count() ? routed : routing.names.count();
	fillRoutingArray<std::int32_t>(routing.feedOf, feeds > 0 ? feeds : 0, -1);
	for (std::int32_t i = 0; i < feeds; ++i)
	{
		const std::int64_t target = static_cast<std::int64_t>(slotInt(kSlotInRouting, i)) - 1;
		if (target < 0 || target >= routing.channelCount)
			continue;
		routing.feedOf[i] = static_cast<std::int32_t>(target);
		++routing.inputCountOf[static_cast<std::int32_t>(target)];
	}
	if (isSlotActive(kSlotMidSidePairs))
		for (std::int32_t c = 0; c < routing.channelCount; ++c)
		{
			const std::int32_t pair = slotInt(kSlotMidSidePairs, c);
			if (pair > 0 && routing.isFed(c))
				routing.pairOf[c] = pair - 1;
		}
	if (isSlotActive(kSlotSidechain))
		for (std::int32_t c = 0; c < routing.channelCount; ++c)
		{
			const std::int32_t key = slotInt(kSlotSidechain, c);
			if (key >= 0 && key != c && routing.isFed(c))
				routing.keyOf[c] = key;
		}
}

CString CValueListAudio::joinedInputs(const CRouting& routing, std::int32_t channel) const
{
	CString joined;
	bool isFirst = true;
	for (std::int32_t i = 0; i < routing.feedOf.count(); ++i)
	{
		if (routing.feedOf[i] != channel)
			continue;
		if (!isFirst)
			joined.append("+");
		joined.append(*routing.names[i]);
		isFirst = false;
	}
	return joined;
}

CErrorChain* CValueListAudio::buildRoutingLabels(CStringList& list)
{
	CRouting routing;
	readRouting(routing);
	if (routingLabelMode == kRoutingActiveGroupPerChannel)
	{
		appendGroupPerChannel(routing, list);
		return nullptr;
	}
	CTreeMap<std::int32_t, std::int32_t> groupsInUse;
	for (std::int32_t c = 0; c < routing.channelCount; ++c)
		appendChannelLabel(routing, c, list, groupsInUse);
	if (routingLabelMode == kRoutingActiveGroups || routingLabelMode == kRoutingActiveGroupsWithChannels)
		appendGroupsInUse(groupsInUse, list);
	return nullptr;
}

void CValueListAudio::appendGroupPerChannel(const CRouting& routing, CStringList& list) const
{
	for (std::int32_t c = 0; c < routing.channelCount; ++c)
	{
		const std::int32_t group = routing.groupOf[c];
		std::int32_t shown = routing.isFed(c) ? group : -1;
		if (routing.isMuted[c] != 0 || (group != currentGroup && !isShowAllGroups))
			shown = -1;
		list.add(CString::fromInt(shown));
	}
}

void CValueListAudio::appendChannelLabel(const CRouting& routing, std::int32_t c, CStringList& list,
	CTreeMap<std::int32_t, std::int32_t>& groupsInUse) const
{
	if (routing.isMuted[c] != 0)
		return;
	const std::int32_t group = routing.groupOf[c];
	const bool isGroupMode =
		routingLabelMode == kRoutingActiveGroups || routingLabelMode == kRoutingActiveGroupsWithChannels;
	if (isGroupMode)
	{
		// A negative group names no group: it cannot be listed or chosen.
		if (group >= 0)
			groupsInUse.findOrInsert(group);
	}
	else if (group != currentGroup && !isShowAllGroups)
		return;

	CString label;
	bool isCombined = false;
	std::int32_t mid = -1;
	std::int32_t side = -1;
	const bool isPaired = routing.findPair(c, mid, side);
	if (isPaired)
	{
		label = CString(c == mid ? "m(" : "s(");
		label.append(joinedInputs(routing, mid));
		label.append(" & ");
		label.append(joinedInputs(routing, side));
		label.append(")");
	}
	else if (routing.isFed(c))
	{
		label = joinedInputs(routing, c);
		isCombined = routing.inputCountOf[c] >= 2;
	}

	if (routingLabelMode == kRoutingActiveChannelNames || routingLabelMode == kRoutingActiveInChannelLabels)
	{
		if (!routing.isFed(c))
			return;
		// A channel of a mid/side pair carries the mid or the side of its inputs, not its first
		// input: the meters and the hint name it "M" or "S".
		CString name;
		if (isPaired)
			name = CString(c == mid ? "M" : "S");
		else
			for (std::int32_t i = 0; i < routing.feedOf.count(); ++i)
				if (routing.feedOf[i] == c)
				{
					name = *routing.names[i];
					break;
				}
		if (routingLabelMode == kRoutingActiveInChannelLabels)
		{
			name.append(";");
			name.append(routingChannelNumber(c));
		}
		list.add(name);
		return;
	}
	if (label.isEmpty())
		return;
	switch (routingLabelMode)
	{
	case kRoutingActiveGroupsWithChannels:
		if (group >= 0)
			++groupsInUse.findOrInsert(group)->value;
		return;
	case kRoutingActiveChannels:
		list.add(routingChannelNumber(c));
		return;
	case kRoutingFull:
	{
		CString entry;
		if (isCombined)
		{
			entry.append("(");
			entry.append(label);
			entry.append(")");
		}
		else
			entry = label;
		const std::int32_t key = routing.keyOf[c];
		if (routing.isFed(key))
		{
			entry.append("/");
			entry.append(joinedInputs(routing, key));
		}
		entry.append("[SUP]");
		entry.append(routingChannelNumber(c));
		entry.append("[/SUP]");
		list.add(entry);
		return;
	}
	default:
		return;
	}
}

void CValueListAudio::appendGroupsInUse(const CTreeMap<std::int32_t, std::int32_t>& groupsInUse, CStringList& list)
{
	const bool isDisableCurrent = getAttrBool("routing-label-disable-current");
	if (isDisableCurrent && (!isGroupSelectorBound || isGroupSelectorPending))
	{
		// The current group is needed from now on: bind the selector (or look it up again).
		if (!isGroupSelectorBound)
			bindGroupSelector();
		else
			readGroupSelector();
	}
	for (const auto& entry : groupsInUse)
	{
		if (routingLabelMode == kRoutingActiveGroupsWithChannels && entry.value == 0)
			continue;
		CString text = slotTextOrUnknown(kSlotGroupNames, entry.key);
		text.append(";");
		text.append(CString::fromInt64(static_cast<std::int64_t>(entry.key) + 1));
		if (isDisableCurrent && entry.key == currentGroup)
			text = prefixItemText(text, false);
		list.add(text);
	}
}

} // namespace zem
