#include "Audio/Processes/CModMSCoder.h"

#include "Audio/CAudioBufferCache.h"

#include <algorithm>

namespace zem {

void CModMSCoder::encode(const double* a, const double* b, double* mid, double* side, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double c = (b[i] - a[i]) * -0.5;
		mid[i] = b[i] + c;
		side[i] = c;
	}
}

void CModMSCoder::decode(const double* a, const double* b, double* left, double* right, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
	{
		left[i] = a[i] + b[i];
		right[i] = a[i] - b[i];
	}
}

void CModMSCoder::bindParams()
{
	for (std::int32_t index = 0; index < kParamCount; ++index)
		bindSlot(index, params[index]);
}

void CModMSCoder::update()
{
	if (relinked)
		publishInputChannels();
	if (relinked || params[kParamPairs].mask != 0 || params[kParamBypass].mask != 0)
		rebuildPairs();
	if (relinked || params[kParamMode].mask != 0)
		coder = integerAt(params[kParamMode], 0, 0, 0) != 0 ? &decode : &encode;
}

void CModMSCoder::rebuildPairs()
{
	pairCount = 0;
	passThroughCount = 0;
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	bool coded[kMaxEntries] = {};
	if (valueAt(params[kParamBypass], 0, 0, 0.0) < 0.5)
	{
		CPair byNumber[kMaxPairs];
		const std::int32_t valueTotal = valueCount(params[kParamPairs]);
		for (std::int32_t slot = 0; slot < channelCount; ++slot)
		{
			const std::int32_t c = port0->channels[slot].key;
			if (c < 0 || c >= valueTotal)
				continue;
			const std::int32_t j = integerAt(params[kParamPairs], 0, c, 0);
			if (j < 1 || j > kMaxPairs)
				continue;
			CPair& pair = byNumber[j - 1];
			if (pair.first < 0)
				pair.first = slot;
			else if (pair.second < 0)
			{
				pair.second = slot;
				coded[pair.first] = true;
				coded[slot] = true;
			}
		}
		for (const CPair& pair : byNumber)
			if (pair.second >= 0)
				pairs[pairCount++] = pair;
	}
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
		if (!coded[slot])
			passThrough[passThroughCount++] = slot;
}

void CModMSCoder::process()
{
	gatherInputs();
	for (std::int32_t i = 0; i < passThroughCount; ++i)
	{
		const CAudioChannelSource* channel = port0->slots[passThrough[i]];
		handOn(channel->key, channel->buffer);
	}
	for (std::int32_t i = 0; i < pairCount; ++i)
	{
		const CAudioChannelSource* a = port0->slots[pairs[i].first];
		const CAudioChannelSource* b = port0->slots[pairs[i].second];
		if (a->buffer == nullptr || b->buffer == nullptr)
			continue;
		double* first = acquireBlock();
		double* second = acquireBlock();
		coder(a->buffer, b->buffer, first, second, blockFrames);
		deliverOutput(a->key, first);
		deliverOutput(b->key, second);
	}
	releaseBuffers();
}

} // namespace zem
