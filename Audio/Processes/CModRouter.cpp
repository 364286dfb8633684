/*
 * Turns the per-channel routing values into a route table and moves each block's channels along
 * it. update() rebuilds the table from port0's channels in one of two directions, derives each
 * route's factor and group, then publishes the channels, writes the group counts and reports a
 * change. process() works from that table, whose sources are port slots, so a change of the input
 * channels needs another update() before the next block. init() comes before both, since it picks
 * the direction.
 */
#include "Audio/Processes/CModRouter.h"

#include "Audio/CAudioBufferMixer.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"

#include <algorithm>

namespace zem {

void CModRouter::bindParams()
{
	for (std::int32_t index = 0; index < kParamCount; ++index)
		bindSlot(index, params[index]);
}

CErrorChain* CModRouter::init()
{
	isOutput = definition != nullptr && definition->getAttrBool("is-output");
	// No real count is -1, so the first writeChannelCounts() after init writes all the groups,
	// zeros included.
	std::fill(std::begin(writtenCounts), std::end(writtenCounts), -1);
	channelCountsParam = nullptr;
	const CString& countsName = definition != nullptr ? definition->getAttrString("channel-counts-param") : emptyString;
	if (!countsName.isEmpty() && collector() != nullptr)
	{
		CAudioParam* param = collector()->getRemappedParam(countsName);
		// A name that finds no defined parameter gets no counts.
		channelCountsParam = param != nullptr && param->getInfo() != nullptr ? param : nullptr;
	}
	return CAudioRoutingProcess::init();
}

CModRouter::CRoute* CModRouter::routeFor(std::int32_t output)
{
	for (std::int32_t i = 0; i < routeCount; ++i)
		if (routes[i].output == output)
			return &routes[i];
	return nullptr;
}

// Routing values beyond the 16 internal channels, and sources beyond 16 per channel, are left
// out: the table never grows past its fixed size.
void CModRouter::rebuildInputRoutes()
{
	const std::int32_t valueTotal = valueCount(params[kParamRouting]);
	for (std::int32_t slot = 0; slot < port0->channelCount; ++slot)
	{
		const std::int32_t c = port0->slots[slot]->key;
		if (c < 0 || c >= valueTotal)
			continue;
		const std::int32_t r = integerAt(params[kParamRouting], 0, c, 0);
		if (r < 1 || r > kMaxEntries)
			continue;
		// Channels with the same value share one route: with keys 0, 1, 2 in slots 0, 1, 2 and
		// values 1, 1, 2, output 0 gets slots 0 and 1, and output 1 gets slot 2.
		if (CRoute* route = routeFor(r - 1))
		{
			if (route->sourceCount < kMaxEntries)
				route->sources[route->sourceCount++] = slot;
			continue;
		}
		CRoute& route = routes[routeCount++];
		route.output = r - 1;
		route.sourceCount = 1;
		route.sources[0] = slot;
	}
}

void CModRouter::rebuildOutputRoutes()
{
	// Each j adds at most one route, so this cap keeps routeCount within the table.
	const std::int32_t valueTotal = std::min(valueCount(params[kParamRouting]), kMaxEntries);
	for (std::int32_t j = 0; j < valueTotal; ++j)
	{
		const std::int32_t r = integerAt(params[kParamRouting], 0, j, 0);
		if (r < 1 || r > kMaxEntries)
			continue;
		for (std::int32_t slot = 0; slot < port0->channelCount; ++slot)
		{
			if (port0->slots[slot]->key != r - 1)
				continue;
			CRoute& route = routes[routeCount++];
			route.output = j;
			route.sourceCount = 1;
			route.sources[0] = slot;
			// The first slot with the key wins, so a route here has a single source; values 1, 1
			// send key 0 to outputs 0 and 1.
			break;
		}
	}
}

void CModRouter::update()
{
	CRoute before[kMaxEntries];
	const std::int32_t beforeCount = routeCount;
	// The rebuild overwrites the table in place, and noteRoutingChange() needs the old one to
	// compare.
	std::copy(routes, routes + routeCount, before);
	routeCount = 0;
	if (port0->channelCount > 0 && valueCount(params[kParamRouting]) > 0)
	{
		if (isOutput)
			rebuildOutputRoutes();
		else
			rebuildInputRoutes();
	}
	for (std::int32_t i = 0; i < routeCount; ++i)
	{
		CRoute& route = routes[i];
		// Both rebuilds create a route with one source, so the divisor is at least 1; four sources
		// give 0.25.
		route.factor = 1.0 / route.sourceCount;
		// The group indexes the counts in writeChannelCounts(), hence the clamp: 9 becomes 7 and
		// -1 becomes 0.
		route.group = std::clamp(integerAt(params[kParamGrouping], 0, route.output, 0), 0, kGroupCount - 1);
	}
	publishRoutes();
	writeChannelCounts();
	noteRoutingChange(before, beforeCount);
}

void CModRouter::noteRoutingChange(const CRoute* before, std::int32_t beforeCount) const
{
	if (isOutput || !hasRun || context == nullptr || context->env == nullptr)
		return;
	// The comparison goes by table position, so the same outputs in another order count as a
	// change, while new sources behind the same outputs and groups do not.
	bool isChanged = beforeCount != routeCount;
	for (std::int32_t i = 0; i < routeCount && !isChanged; ++i)
		isChanged = before[i].output != routes[i].output || before[i].group != routes[i].group;
	if (isChanged)
		++context->env->routingChanges;
}

void CModRouter::publishRoutes()
{
	CAudioChannelFormat format[kMaxEntries];
	for (std::int32_t i = 0; i < routeCount; ++i)
		format[i] = CAudioChannelFormat{routes[i].output, routes[i].group, 0};
	// Without routes, channel 0 in group 0 is still published, to match the silent block process()
	// delivers there.
	if (routeCount == 0)
		format[0] = CAudioChannelFormat{0, 0, 0};
	publishChannels(format, std::max(routeCount, 1));
}

void CModRouter::writeChannelCounts()
{
	if (channelCountsParam == nullptr)
		return;
	std::int32_t counts[kGroupCount] = {};
	for (std::int32_t i = 0; i < routeCount; ++i)
		++counts[routes[i].group];
	if (routeCount == 0)
		counts[0] = 1;
	for (std::int32_t g = 0; g < kGroupCount; ++g)
	{
		if (counts[g] == writtenCounts[g])
			continue;
		writtenCounts[g] = counts[g];
		channelCountsParam->setValue(g, this, nullptr, counts[g]);
	}
}

double* CModRouter::mixAverage(const CRoute& route)
{
	CAudioBufferMixer mixer(bufferCache, blockFrames, CAudioBufferMixer::Rule::Sum);
	std::int32_t present = 0;
	for (std::int32_t s = 0; s < route.sourceCount; ++s)
		if (const double* source = port0->slots[route.sources[s]]->buffer)
		{
			mixer.add(source);
			++present;
		}
	// The factor counts all routed sources, not just the present ones: with one of two buffers
	// missing, the other comes out at half level.
	return present > 0 ? mixer.finishScaled(route.factor) : silentBlock();
}

void CModRouter::process()
{
	gatherInputs();
	if (routeCount == 0)
	{
		deliverOutput(0, silentBlock());
	}
	for (std::int32_t i = 0; i < routeCount; ++i)
	{
		const CRoute& route = routes[i];
		if (route.sourceCount == 1)
		{
			handOn(route.output, port0->slots[route.sources[0]]->buffer);
			continue;
		}
		deliverOutput(route.output, mixAverage(route));
	}
	releaseBuffers();
	hasRun = true;
}

} // namespace zem
