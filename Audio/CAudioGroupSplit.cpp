/*
 * Carries parameter settings over to channel groups that come into use through a routing change.
 * The constructor takes a snapshot of the routing, and findSplits takes a second one later and
 * compares the two, so the object has to exist before the change and be asked after it. A group
 * counts as used when an input feeds an unmuted channel of it. copyIntoNewGroups then writes each
 * source group's values into the new group, parameter by parameter.
 */
#include "Audio/CAudioGroupSplit.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamApplyContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Audio/CAudioParamStorage.h"

#include <cmath>

namespace zem {

namespace {

// The channel groups an instance may have ("grouping" ranges over 0 … 7).
constexpr std::int32_t kMaxGroups = 8;

// A null parameter gives an empty array, which at() then answers with its fallback. A missing
// element becomes 0 instead of being skipped, so array indexes stay equal to element indexes.
CArray<std::int32_t> elementsOf(CAudioParam* param)
{
	CArray<std::int32_t> values;
	if (param == nullptr)
		return values;
	CAudioParamLock lock(param, nullptr, true);
	const std::int32_t count = param->currentValues.getGroupLength(0);
	for (std::int32_t e = 0; e < count; ++e)
	{
		const double* value = param->currentValues.getElement(0, e);
		values.add(value != nullptr ? static_cast<std::int32_t>(std::lround(*value)) : 0);
	}
	return values;
}

std::int32_t at(const CArray<std::int32_t>& values, std::int32_t i, std::int32_t fallback)
{
	return i >= 0 && i < values.count() ? values[i] : fallback;
}

// Without a mute parameter the array is empty, so no channel counts as muted.
bool isMuted(const CArray<std::int32_t>& muted, std::int32_t channel)
{
	return at(muted, channel, 0) != 0;
}

} // namespace

CAudioGroupSplit::CAudioGroupSplit(CAudioParamCollector* paramCollector, const CString& ioPrefix)
	: collector(paramCollector), prefix(ioPrefix)
{
	// grouping stays null on this path, so findSplits returns nothing and the collector is not
	// used later.
	if (collector == nullptr || prefix.isEmpty())
		return;
	grouping = collector->findParam(prefix + "grouping");
	inRouting = collector->findParam(prefix + "in-routing");
	mute = collector->findParam(prefix + "sidechain-mute");
	// Both parameters or neither: findSplits tests only grouping. The mute parameter is optional.
	if (grouping == nullptr || inRouting == nullptr)
		grouping = inRouting = nullptr;
	else
		before = read();
}

CString CAudioGroupSplit::routingPrefixOf(const CString& paramName)
{
	for (const char* name : {"io-params.grouping", "io-params.in-routing"})
	{
		const CString suffix(name);
		// Negative when the name is shorter than the suffix. For "x.io-params.grouping" it is 2,
		// and the result is "x.io-params.".
		const int length = paramName.length() - suffix.length();
		if (length >= 0 && paramName.substring(length).equals(suffix))
			return paramName.substring(0, length) + "io-params.";
	}
	return CString();
}

CAudioGroupSplit::CRouting CAudioGroupSplit::read() const
{
	CRouting routing;
	routing.grouping = elementsOf(grouping);
	routing.inRouting = elementsOf(inRouting);
	routing.muted = elementsOf(mute);
	return routing;
}

CArray<bool> CAudioGroupSplit::groupsInUse(const CRouting& routing)
{
	CArray<bool> used;
	for (std::int32_t g = 0; g < kMaxGroups; ++g)
		used.add(false);
	for (std::int32_t input = 0; input < routing.inRouting.count(); ++input)
	{
		// Routing values count channels from 1. A 0 becomes -1, for which at() yields group -1, so
		// an unfed input marks nothing.
		const std::int32_t channel = routing.inRouting[input] - 1;
		const std::int32_t group = at(routing.grouping, channel, -1);
		if (channel >= 0 && !isMuted(routing.muted, channel) && group >= 0 && group < kMaxGroups)
			used[group] = true;
	}
	return used;
}

CArray<CAudioGroupSplit::CSplit> CAudioGroupSplit::findSplits() const
{
	CArray<CSplit> splits;
	if (grouping == nullptr)
		return splits;
	const CRouting after = read();
	const CArray<bool> wasUsed = groupsInUse(before);
	const CArray<bool> isUsed = groupsInUse(after);
	for (std::int32_t g = 0; g < kMaxGroups; ++g)
	{
		// Groups already in use before the change keep their own settings.
		if (wasUsed[g] || !isUsed[g])
			continue;
		// The first input that feeds the new group now: the group of the channel it fed before
		// is the one the group came from.
		for (std::int32_t input = 0; input < after.inRouting.count(); ++input)
		{
			const std::int32_t channel = after.inRouting[input] - 1;
			if (channel < 0 || at(after.grouping, channel, -1) != g || isMuted(after.muted, channel))
				continue;
			// Looked up by input, so a rerouted input is traced as well. Example: with in-routing
			// {1, 2} and grouping going from {0, 0} to {0, 1}, input 1 feeds channel 1 in new
			// group 1, which was in group 0, giving the split {1, 0}.
			const std::int32_t formerChannel = at(before.inRouting, input, 0) - 1;
			const std::int32_t source = at(before.grouping, formerChannel, -1);
			if (formerChannel >= 0 && source >= 0 && source < kMaxGroups && source != g && wasUsed[source])
				splits.add(CSplit{g, source});
			break;
		}
	}
	return splits;
}

void CAudioGroupSplit::copyIntoNewGroups(CAudioParamUndoData* step)
{
	const CArray<CSplit> splits = findSplits();
	if (splits.isEmpty())
		return;
	CStringList names;
	collector->getParamNames(names);
	const CAudioParamApplyContext context{step, nullptr, false};
	for (const CString* name : names)
	{
		if (name->find(prefix) == 0)
			continue;
		CAudioParam* param = collector->findParam(*name);
		if (param == nullptr || param->info == nullptr || param->info->isSingleGroup || !param->info->isStorable)
			continue;
		// A source was in use before and a new group was not, so no split writes to another's
		// source and their order does not matter.
		for (const CSplit& split : splits)
		{
			CBuffer<std::uint8_t> blob;
			param->saveValues(blob, nullptr, split.source);
			// A failed load is logged and the remaining copies still run.
			CErrorChain::logAndRelease(param->loadValues(blob, nullptr, false, context, split.group, -1, true));
		}
	}
}

} // namespace zem
