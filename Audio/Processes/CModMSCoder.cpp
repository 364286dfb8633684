/*
 * Codes pairs of channels and hands the others on. update builds the pair table from the
 * parameters and the port layout; process codes each pair over its window of samples, then moves
 * the windows back by the block just played. A decoder delays a change made while playing by its
 * input latency, through the window's limits, whereas an encoder applies it at once and posts it
 * to the context's pair recoding. Pairs are recognised across rebuilds by their channel keys,
 * because slots belong to the current layout.
 */
#include "Audio/Processes/CModMSCoder.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CPairRecoding.h"

#include <algorithm>
#include <cstring>

namespace zem {

void CModMSCoder::encode(const double* a, const double* b, double* mid, double* side, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
	{
		// Half the difference serves both results: a = 0.6 and b = 0.2 give c = 0.2, so mid is 0.4
		// and side 0.2, and decode returns 0.6 and 0.2.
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

void CModMSCoder::reset()
{
	CAudioProcessBase::reset();
	// Must be cleared before the rebuild, which then starts every pair at sample 0 and carries no
	// ending pair over.
	hasRun = false;
	// The stream starts afresh: the pairs of now apply from its first sample.
	if (port0 != nullptr)
		rebuildPairs(false);
}

void CModMSCoder::update()
{
	if (relinked)
		publishInputChannels();
	if (relinked || params[kParamMode].mask != 0)
	{
		isDecoder = integerAt(params[kParamMode], 0, 0, 0) != 0;
		coder = isDecoder ? &decode : &encode;
	}
	const bool isChanged = params[kParamPairs].mask != 0 || params[kParamBypass].mask != 0;
	if (!(relinked || isChanged))
		return;
	// The rebuild overwrites the table, so the old pairs are kept for the comparison in
	// postPairChanges.
	CPair before[2 * kMaxPairs];
	const std::int32_t beforeCount = pairCount;
	std::copy(pairs, pairs + pairCount, before);
	// A relink alone counts as no switch: new pairs start at once and vanished ones are dropped
	// without a delayed end.
	rebuildPairs(isChanged && isDecoder && hasRun);
	if (isChanged && !isDecoder && hasRun)
		postPairChanges(before, beforeCount);
}

// The encoder switches a pair at the next block's start: the processes between the coders
// that keep form-dependent states turn them over there.
void CModMSCoder::postPairChanges(const CPair* before, std::int32_t beforeCount) const
{
	// The order of the keys matters, so a pair with its two channels swapped counts as another
	// pair.
	const auto holds = [](const CPair* table, std::int32_t count, const CPair& pair) {
		for (std::int32_t i = 0; i < count; ++i)
			if (table[i].firstKey == pair.firstKey && table[i].secondKey == pair.secondKey)
				return true;
		return false;
	};
	bool isAnyChanged = false;
	for (std::int32_t i = 0; i < beforeCount; ++i)
		isAnyChanged = isAnyChanged || !holds(pairs, pairCount, before[i]);
	for (std::int32_t i = 0; i < pairCount; ++i)
		isAnyChanged = isAnyChanged || !holds(before, beforeCount, pairs[i]);
	// Raised once per change, however many pairs it touches.
	if (isAnyChanged && context != nullptr && context->env != nullptr)
		++context->env->routingChanges;
	CPairRecoding* recoding = context != nullptr ? context->pairRecoding : nullptr;
	if (recoding == nullptr)
		return;
	recoding->latency = std::max(inputLatency, 0);
	recoding->rate = inputSampleRate;
	// Ended pairs are posted before new ones, so a channel that moves to another pair leaves the
	// old one first.
	for (std::int32_t i = 0; i < beforeCount; ++i)
		if (!holds(pairs, pairCount, before[i]))
			recoding->post({before[i].firstKey, before[i].secondKey, false});
	for (std::int32_t i = 0; i < pairCount; ++i)
		if (!holds(before, beforeCount, pairs[i]))
			recoding->post({pairs[i].firstKey, pairs[i].secondKey, true});
}

std::int32_t CModMSCoder::readPairs(CPair* table) const
{
	// An empty table makes every channel pass through.
	if (valueAt(params[kParamBypass], 0, 0, 0.0) >= 0.5)
		return 0;
	CPair byNumber[kMaxPairs];
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	const std::int32_t valueTotal = valueCount(params[kParamPairs]);
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
	{
		const std::int32_t c = port0->channels[slot].key;
		if (c < 0 || c >= valueTotal)
			continue;
		// The value is looked up by channel key, not by slot, and names a pair from 1 to 4; other
		// values leave the channel unpaired.
		const std::int32_t j = integerAt(params[kParamPairs], 0, c, 0);
		if (j < 1 || j > kMaxPairs)
			continue;
		CPair& pair = byNumber[j - 1];
		// Slots are visited in order and a third channel naming the same pair is ignored: values
		// 1, 0, 1 for keys 0 to 2 join keys 0 and 2.
		if (pair.first < 0)
		{
			pair.first = slot;
			pair.firstKey = c;
		}
		else if (pair.second < 0)
		{
			pair.second = slot;
			pair.secondKey = c;
		}
	}
	std::int32_t count = 0;
	for (const CPair& pair : byNumber)
		if (pair.second >= 0)
			table[count++] = pair;
	return count;
}

std::int32_t CModMSCoder::slotOfKey(std::int32_t key) const
{
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
		if (port0->channels[slot].key == key)
			return slot;
	return -1;
}

// A pair that goes on keeps its timing; a pair a change while playing adds is coded from its
// samples' arrival, one it takes away up to the arrival of the first samples coded without it.
void CModMSCoder::rebuildPairs(bool isSwitchedWhilePlaying)
{
	const std::int32_t arrival = std::max(inputLatency, 0);
	CPair next[2 * kMaxPairs];
	std::int32_t count = readPairs(next);
	bool isUsed[kMaxEntries] = {};
	for (std::int32_t i = 0; i < count; ++i)
	{
		CPair& pair = next[i];
		pair.from = isSwitchedWhilePlaying && hasRun ? arrival : 0;
		// A pair still waiting for its start keeps the samples left to wait; a further change does
		// not restart the delay.
		for (std::int32_t j = 0; j < pairCount; ++j)
			if (pairs[j].until < 0 && pairs[j].firstKey == pair.firstKey && pairs[j].secondKey == pair.secondKey)
				pair.from = hasRun ? pairs[j].from : 0;
		isUsed[pair.first] = true;
		isUsed[pair.second] = true;
	}
	const std::int32_t wantedCount = count;
	for (std::int32_t j = 0; j < pairCount && hasRun; ++j)
	{
		CPair pair = pairs[j];
		bool isWanted = false;
		for (std::int32_t i = 0; i < wantedCount; ++i)
			isWanted = isWanted || (next[i].firstKey == pair.firstKey && next[i].secondKey == pair.secondKey);
		if (isWanted)
			continue;
		// A pair already ending keeps its earlier end instead of being extended by the new change.
		if (pair.until < 0)
		{
			if (!isSwitchedWhilePlaying)
				continue;
			pair.until = arrival;
		}
		pair.first = slotOfKey(pair.firstKey);
		pair.second = slotOfKey(pair.secondKey);
		// A slot may belong to one entry only, and wanted pairs have claimed theirs above. A pair
		// removed before its start has an empty window and is dropped too.
		if (pair.first < 0 || pair.second < 0 || isUsed[pair.first] || isUsed[pair.second] || pair.from >= pair.until)
			continue;
		isUsed[pair.first] = true;
		isUsed[pair.second] = true;
		next[count++] = pair;
	}
	std::copy(next, next + count, pairs);
	pairCount = count;
	listPassThrough();
}

// The channels no pair codes pass through unchanged.
void CModMSCoder::listPassThrough()
{
	bool isUsed[kMaxEntries] = {};
	for (std::int32_t i = 0; i < pairCount; ++i)
	{
		isUsed[pairs[i].first] = true;
		isUsed[pairs[i].second] = true;
	}
	passThroughCount = 0;
	const std::int32_t channelCount = std::min(port0->channelCount, kMaxEntries);
	for (std::int32_t slot = 0; slot < channelCount; ++slot)
		if (!isUsed[slot])
			passThrough[passThroughCount++] = slot;
}

void CModMSCoder::codePair(const CPair& pair)
{
	const CAudioChannelSource* a = port0->slots[pair.first];
	const CAudioChannelSource* b = port0->slots[pair.second];
	if (a->buffer == nullptr || b->buffer == nullptr)
		return;
	// The window is cut to this block. With blocks of 64 and a start at 100, the first block is
	// handed on uncoded, advancePairs leaves 36, and the second block is coded from sample 36.
	const std::int32_t start = std::clamp(pair.from, 0, blockFrames);
	const std::int32_t end = pair.until < 0 ? blockFrames : std::clamp(pair.until, 0, blockFrames);
	if (start >= end)
	{
		handOn(a->key, a->buffer);
		handOn(b->key, b->buffer);
		return;
	}
	double* first = acquireBlock();
	double* second = acquireBlock();
	// The coder fills only the window, so the samples around it are copied first and go out
	// uncoded.
	if (start > 0 || end < blockFrames)
	{
		std::memcpy(first, a->buffer, sizeof(double) * static_cast<std::size_t>(blockFrames));
		std::memcpy(second, b->buffer, sizeof(double) * static_cast<std::size_t>(blockFrames));
	}
	coder(a->buffer + start, b->buffer + start, first + start, second + start, end - start);
	deliverOutput(a->key, first);
	deliverOutput(b->key, second);
}

void CModMSCoder::advancePairs()
{
	bool hasEnded = false;
	for (std::int32_t i = 0; i < pairCount; ++i)
	{
		CPair& pair = pairs[i];
		pair.from = std::max(pair.from - blockFrames, 0);
		if (pair.until >= 0)
		{
			// Only a pair with an end can reach 0; the open end of -1 is never counted down.
			pair.until = std::max(pair.until - blockFrames, 0);
			hasEnded = hasEnded || pair.until == 0;
		}
	}
	if (!hasEnded)
		return;
	std::int32_t kept = 0;
	// Keeps open ends and those still ahead, in their order; the freed channels then join the
	// pass-through list.
	for (std::int32_t i = 0; i < pairCount; ++i)
		if (pairs[i].until != 0)
			pairs[kept++] = pairs[i];
	pairCount = kept;
	listPassThrough();
}

void CModMSCoder::process()
{
	// The update that may post a change runs in gatherInputs: the block it posts for is counted
	// after it, so that the processes between the coders recode at this block's start, where the
	// encoder switches.
	gatherInputs();
	if (!isDecoder && context != nullptr && context->pairRecoding != nullptr)
		++context->pairRecoding->block;
	for (std::int32_t i = 0; i < passThroughCount; ++i)
	{
		const CAudioChannelSource* channel = port0->slots[passThrough[i]];
		handOn(channel->key, channel->buffer);
	}
	for (std::int32_t i = 0; i < pairCount; ++i)
		codePair(pairs[i]);
	releaseBuffers();
	// Runs after the coding, because the windows count from the start of the block being coded.
	advancePairs();
	hasRun = true;
}

} // namespace zem
