/*
 * Turns fixed settings and automation lanes into queues of parameter points, block by block.
 * addSetting and addLane fill the plan, then pointsOfBlock is asked for each block; it changes
 * nothing in the plan, so blocks can be asked for in any order. Settings go out only with the
 * block that starts at frame 0.
 */
#include "tools/kesp-render/CAutomationPlan.h"

#include <algorithm>

namespace zem::render {

// Rounds blockSize / 16 up, with a floor of 32: 512 gives 32, 1024 gives 64.
CAutomationPlan::CAutomationPlan(int blockSize) : m_step(std::max(32, (blockSize + 15) / 16))
{
}

void CAutomationPlan::addSetting(vst::ParamID id, double value)
{
	m_settings.emplace_back(id, value);
}

void CAutomationPlan::addLane(vst::ParamID id, std::vector<CAutomationPoint> points)
{
	std::stable_sort(points.begin(), points.end(),
		[](const CAutomationPoint& a, const CAutomationPoint& b) { return a.frame < b.frame; });
	m_lanes.push_back({id, std::move(points)});
}

void CAutomationPlan::lanePoints(const CLane& lane, std::int64_t start, std::int64_t end, CBlockQueue& queue) const
{
	const std::vector<CAutomationPoint>& points = lane.points;
	for (std::size_t i = 0; i < points.size(); ++i)
	{
		const CAutomationPoint& point = points[i];
		if (point.frame >= end)
			break;
		if (point.frame >= start)
			queue.points.emplace_back(static_cast<vst::int32>(point.frame - start), point.value);
		if (i + 1 >= points.size())
			continue;
		// The ramp towards the next point: the first step after this point, up to before the next.
		const CAutomationPoint& next = points[i + 1];
		if (next.frame <= start || next.frame == point.frame || next.value == point.value)
			continue;
		const std::int64_t from = std::max(point.frame + 1, start);
		// Rounds up to a step grid counted from the point itself, so ramp positions do not depend
		// on where blocks begin. With step 32, a point at 100 and a block from 512, (412 + 31) /
		// 32 = 13 steps give frame 516.
		std::int64_t frame = point.frame + ((from - point.frame + m_step - 1) / m_step) * m_step;
		const double span = static_cast<double>(next.frame - point.frame);
		for (; frame < next.frame && frame < end; frame += m_step)
		{
			const double t = static_cast<double>(frame - point.frame) / span;
			queue.points.emplace_back(static_cast<vst::int32>(frame - start), point.value + (next.value - point.value) * t);
		}
	}
}

void CAutomationPlan::pointsOfBlock(std::int64_t start, int frames, std::vector<CBlockQueue>& queues) const
{
	queues.clear();
	const std::int64_t end = start + frames;
	auto queueOf = [&queues](vst::ParamID id) -> CBlockQueue& {
		for (CBlockQueue& queue : queues)
			if (queue.id == id)
				return queue;
		queues.push_back({id, {}});
		return queues.back();
	};
	if (start == 0)
		for (const auto& [id, value] : m_settings)
			queueOf(id).points.emplace_back(0, value);
	for (const CLane& lane : m_lanes)
	{
		CBlockQueue& queue = queueOf(lane.id);
		lanePoints(lane, start, end, queue);
		// Only a queue that queueOf has just appended can be empty here, and that one is last, so
		// pop_back removes the right one.
		if (queue.points.empty())
			queues.pop_back();
	}
}

} // namespace zem::render
