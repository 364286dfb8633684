/*
 * Holds the channel layout a link carries and reports when it changes. Both setFormat overloads go
 * through assign, which compares the new layout with the stored one and rewrites it only on a
 * difference, so repeating the same format leaves the change counter alone.
 */
#include "Audio/CAudioProcessLink.h"

#include "Audio/CAudioLinkDelay.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>

namespace zem {

CAudioProcessLink::~CAudioProcessLink()
{
	truncateDelays(0);
}

// Null records are allowed. A count at or past the end changes nothing.
void CAudioProcessLink::truncateDelays(std::int32_t count)
{
	for (std::int32_t i = count; i < delays.count(); ++i)
		if (delays[i] != nullptr)
			zemDelete(delays[i]);
	if (count < delays.count())
		delays.setCount(count);
}

bool CAudioProcessLink::differs(std::int32_t index, std::int32_t id, std::int32_t group, std::int32_t latency) const
{
	const CAudioChannelSource& channel = channels[index];
	return channel.key != id % 16 || channel.aux != id / 16 || channel.group != group || channel.latency != latency;
}

void CAudioProcessLink::take(std::int32_t index, std::int32_t id, std::int32_t group, std::int32_t latency)
{
	CAudioChannelSource& channel = channels[index];
	// The id is split in base 16: id 35 gives key 3 and aux 2. The comparison in differs must use
	// the same split, or equal formats would look changed.
	channel.key = id % 16;
	channel.aux = id / 16;
	channel.group = group;
	channel.latency = latency;
	// An id outside the table keeps its channel entry but cannot be found through byId.
	if (id >= 0 && id < kMaxChannels)
		byId[id] = &channel;
}

void CAudioProcessLink::finish(std::int32_t count, double rate)
{
	channelCount = count;
	sampleRate = rate;
	if (changeCounter != nullptr)
		++*changeCounter;
}

template <typename Entry, typename IdOf>
void CAudioProcessLink::assign(const Entry* entries, std::int32_t count, double rate, IdOf idOf)
{
	count = std::clamp(count, 0, kMaxChannels);
	bool isSame = count == channelCount && rate == sampleRate;
	for (std::int32_t i = 0; isSame && i < count; ++i)
		isSame = !differs(i, idOf(entries[i]), entries[i].group, entries[i].latency);
	if (isSame)
		return;
	// Clearing first removes ids that the new format no longer has; their pointers would otherwise
	// lead to entries that now describe another channel.
	std::fill(std::begin(byId), std::end(byId), nullptr);
	for (std::int32_t i = 0; i < count; ++i)
		take(i, idOf(entries[i]), entries[i].group, entries[i].latency);
	finish(count, rate);
}

void CAudioProcessLink::setFormat(const CAudioChannelFormat* entries, std::int32_t count, double rate)
{
	assign(entries, count, rate, [](const CAudioChannelFormat& entry) { return entry.id; });
}

void CAudioProcessLink::setFormat(const CAudioChannelSource* portChannels, std::int32_t count, double rate)
{
	assign(portChannels, count, rate, [](const CAudioChannelSource& channel) { return channel.key; });
}

} // namespace zem
