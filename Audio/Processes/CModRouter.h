#pragma once

#include "Audio/CAudioRoutingProcess.h"

#include <cstdint>

namespace zem {

class CAudioParam;

// Maps host channels to internal channels ("is-output" false) or internal channels back to
// host channels ("is-output" true) by the per-channel "routing" values (0 = none, n = channel
// n - 1), giving each produced channel the group of its "grouping" value. Several host channels
// routed to one internal channel are averaged. Optionally writes the number of produced
// channels per group into the parameter named by "channel-counts-param". Audio thread, except
// binding and init.
class CModRouter : public CAudioRoutingProcess
{
public:
	enum : std::int32_t
	{
		kParamRouting = 0,
		kParamGrouping = 1,
		kParamCount = 2,
	};
	static constexpr std::int32_t kGroupCount = 8;

	struct CRoute
	{
		std::int32_t output = 0;
		std::int32_t group = 0;
		std::int32_t sourceCount = 0;
		double factor = 1.0;
		// Port slots of the sources.
		std::int32_t sources[kMaxEntries] = {};
	};

	void bindParams() override;
	// Main thread: reads "is-output" and looks the channel-counts parameter up.
	[[nodiscard]] CErrorChain* init() override;
	// Rebuilds the route table on every call, then publishes the channels and counts.
	void update() override;
	void process() override;

	CParamSlot params[kParamCount];
	bool isOutput = false;
	CAudioParam* channelCountsParam = nullptr;
	std::int32_t writtenCounts[kGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
	CRoute routes[kMaxEntries];
	std::int32_t routeCount = 0;
	// A block went through (a change of routes after it comes while playing).
	bool hasRun = false;

private:
	void rebuildInputRoutes();
	void rebuildOutputRoutes();
	CRoute* routeFor(std::int32_t output);
	void publishRoutes();
	// An input router whose channels or groups changed while playing tells the instance.
	void noteRoutingChange(const CRoute* before, std::int32_t beforeCount) const;
	void writeChannelCounts();
	// A new buffer of the average of the route's sources (zeros when none has a buffer).
	double* mixAverage(const CRoute& route);
};

} // namespace zem
