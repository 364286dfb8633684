#pragma once

// The parameter changes of a render, as queue points per block: fixed settings at the first
// sample, and automation lanes whose points arrive at their exact sample offsets. Between two
// points of a lane the value moves linearly; the plug-in takes queue points as steps, so a ramp
// is sent as points every few samples.
#include "Audio/VST/VSTTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zem::render {

struct CAutomationPoint
{
	std::int64_t frame = 0;
	double value = 0.0;
};

// The points of one parameter within one block: (offset in the block, normalised value).
struct CBlockQueue
{
	vst::ParamID id = 0;
	std::vector<std::pair<vst::int32, double>> points;
};

class CAutomationPlan
{
public:
	// Ramp points come every step samples: fewer than 20 in any block, at least every 32 samples.
	explicit CAutomationPlan(int blockSize);

	void addSetting(vst::ParamID id, double value);
	// Points in any order; equal frames keep their given order (a step: the later value holds).
	void addLane(vst::ParamID id, std::vector<CAutomationPoint> points);
	bool isEmpty() const { return m_settings.empty() && m_lanes.empty(); }
	int rampStep() const { return m_step; }

	// The queues of the block [start, start + frames), one per parameter with points.
	void pointsOfBlock(std::int64_t start, int frames, std::vector<CBlockQueue>& queues) const;

private:
	struct CLane
	{
		vst::ParamID id;
		std::vector<CAutomationPoint> points;
	};

	void lanePoints(const CLane& lane, std::int64_t start, std::int64_t end, CBlockQueue& queue) const;

	int m_step;
	std::vector<std::pair<vst::ParamID, double>> m_settings;
	std::vector<CLane> m_lanes;
};

} // namespace zem::render
