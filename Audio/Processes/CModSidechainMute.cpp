/*
 * Filters the input channels by their enable values without mixing any audio. update() stores the
 * port slots of the channels that pass and publishes their identifiers in the same order;
 * process() hands on those slots, or a noise block when the list is empty.
 */
#include "Audio/Processes/CModSidechainMute.h"

#include "Core/CLogWriter.h"

#include <algorithm>

namespace zem {

void CModSidechainMute::bindParams()
{
	bindSlot(kParamEnable, params[kParamEnable]);
}

void CModSidechainMute::update()
{
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	if (channelCount == 0)
	{
		// Only on a relink or a parameter change, never per block.
		CString line("Routing config error in CModSidechainMute!");
		if (!name().isEmpty())
			line += CString(" // ") + name();
		writeLog(line.c_str());
	}
	else
		noiseChannel = CAudioChannelFormat{port0->channels[0].key, port0->channels[0].group, 0};
	const bool hasEnable = valueCount(params[kParamEnable]) > 0;
	passedCount = 0;
	CAudioChannelFormat format[kMaxEntries];
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
	{
		const CAudioChannelSource& channel = port0->channels[slot];
		if (hasEnable && valueAt(params[kParamEnable], 0, channel.key, 0.0) >= 0.5)
			continue;
		format[passedCount] = CAudioChannelFormat{channel.key, channel.group, 0};
		passed[passedCount++] = slot;
	}
	// This test has to match the one in process(), which delivers noise under the identifier
	// published here.
	if (passedCount == 0)
		publishChannels(&noiseChannel, 1);
	else
		publishChannels(format, passedCount);
}

void CModSidechainMute::process()
{
	gatherInputs();
	for (std::int32_t i = 0; i < passedCount; ++i)
	{
		const CAudioChannelSource* channel = port0->slots[passed[i]];
		handOn(channel->key, channel->buffer);
	}
	if (passedCount == 0)
		deliverOutput(noiseChannel.id, noiseBlock());
	releaseBuffers();
}

} // namespace zem
