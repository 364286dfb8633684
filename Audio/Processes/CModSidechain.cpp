/*
 * Gives each unmuted input channel either another input's buffer or noise, under its own
 * identifier. update() sorts the channels into a forwarded and a noise list and publishes both;
 * process() then delivers exactly those lists, reading buffers by port slot.
 */
#include "Audio/Processes/CModSidechain.h"

#include <algorithm>

namespace zem {

void CModSidechain::bindParams()
{
	for (std::int32_t index = 0; index < kParamCount; ++index)
		bindSlot(index, params[index]);
}

void CModSidechain::update()
{
	// Maps a channel key to its port slot, -1 for none; if a key occurs twice, the later slot
	// wins.
	std::int32_t slotOfKey[kMaxEntries];
	std::fill(std::begin(slotOfKey), std::end(slotOfKey), -1);
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
	{
		const std::int32_t key = port0->channels[slot].key;
		if (key >= 0 && key < kMaxEntries)
			slotOfKey[key] = slot;
	}
	forwardedCount = 0;
	noiseCount = 0;
	const bool hasMute = valueCount(params[kParamMute]) > 0;
	const bool hasSource = valueCount(params[kParamSource]) > 0;
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
	{
		const std::int32_t c = port0->channels[slot].key;
		const CAudioChannelFormat channel{c, port0->channels[slot].group, 0};
		if (hasMute && valueAt(params[kParamMute], 0, c, 0.0) >= 0.5)
			continue;
		// With inputs 0 and 1, source[1] = 0 makes channel 1 carry slot 0's buffer, while
		// source[1] = 5 turns it into noise.
		const std::int32_t x = hasSource ? integerAt(params[kParamSource], 0, c, c) : c;
		if (x >= 0 && x < kMaxEntries && slotOfKey[x] >= 0)
			forwarded[forwardedCount++] = CForward{channel, slotOfKey[x]};
		else
			noiseChannels[noiseCount++] = channel;
	}
	// When all channels are muted or there is no input, one noise channel remains so that the
	// published format is not empty.
	if (forwardedCount == 0 && noiseCount == 0)
		noiseChannels[noiseCount++] = CAudioChannelFormat{0, 0, 0};

	CAudioChannelFormat format[2 * kMaxEntries];
	std::int32_t count = 0;
	for (std::int32_t i = 0; i < forwardedCount; ++i)
		format[count++] = forwarded[i].channel;
	for (std::int32_t i = 0; i < noiseCount; ++i)
		format[count++] = noiseChannels[i];
	publishChannels(format, count);
}

void CModSidechain::process()
{
	gatherInputs();
	for (std::int32_t i = 0; i < forwardedCount; ++i)
		handOn(forwarded[i].channel.id, port0->slots[forwarded[i].source]->buffer);
	for (std::int32_t i = 0; i < noiseCount; ++i)
		deliverOutput(noiseChannels[i].id, noiseBlock());
	releaseBuffers();
}

} // namespace zem
