/*
 * Splits a long impulse response into runs of equal partitions by an exhaustive cost search, then
 * builds one segment per run and feeds them the same input. During init the segments consume the
 * taps in turn. In process their outputs are summed, which works because a run starts exactly
 * where its longer block delay lines up with the first segment's. A reset only flags the segments;
 * the priming itself happens in their next process call.
 */
#include "Audio/MIRVO/CMIRVOConvolver.h"

#include "Audio/MIRVO/CMIRVOConvolverSegment.h"
#include "Core/CZemMemAllocator.h"

#include <bit>

namespace zem {

namespace {

// Measured cost of one segment of each level, and of each of its partitions.
constexpr double kFixedCost[CMIRVOConvolver::kLevelCount] = {0.00024855, 0.000220029, 0.000214842, 0.000269852,
	0.000291851, 0.000307456, 0.000388251, 0.000484103, 0.000509724, 0.000617706, 0.000698987};
constexpr double kPartitionCost[CMIRVOConvolver::kLevelCount] = {7.8898e-05, 6.8457e-05, 6.4779e-05, 6.684e-05,
	6.5163e-05, 6.3092e-05, 4.6687e-05, 5.0455e-05, 5.2838e-05, 5.5967e-05, 7.1091e-05};
constexpr std::int32_t kLastLevel = CMIRVOConvolver::kLevelCount - 1;

// Exhaustive depth-first search; the first path found keeps a tie.
struct CPlanner
{
	// The runs chosen so far, in path[0 … depth); finish adds the closing run and copies the path
	// if it is the cheapest yet.
	CMIRVOConvolver::CSplit path[CMIRVOConvolver::kLevelCount];
	std::int32_t depth = 0;
	CMIRVOConvolver::CSplit best[CMIRVOConvolver::kLevelCount];
	std::int32_t bestDepth = 0;
	double bestCost = 1e10;

	void finish(std::int32_t level, std::int32_t count, double total)
	{
		path[depth].level = level;
		path[depth].count = count;
		if (total < bestCost)
		{
			bestCost = total;
			bestDepth = depth + 1;
			for (std::int32_t i = 0; i < bestDepth; ++i)
				best[i] = path[i];
		}
	}

	void plan(std::int64_t remaining, std::int32_t level, double cost)
	{
		cost += kFixedCost[level];
		const std::int64_t size = std::int64_t(CMIRVOConvolver::kSmallestPartition) << level;
		const auto partitionsFor = [size](std::int64_t taps) { return static_cast<std::int32_t>((taps + size - 1) / size); };
		if (level == kLastLevel)
		{
			const std::int32_t n = partitionsFor(remaining);
			finish(level, n, cost + n * kPartitionCost[level]);
			return;
		}
		for (std::int32_t next = level + 1; next <= kLastLevel; ++next)
		{
			// The partitions of this size that come before the next segment starts.
			const std::int64_t before = (std::int64_t(1) << (next - level)) - 1;
			// From size 16 to size 64, before is 3: those partitions cover 48 taps, so the larger
			// segment starts at tap 48 and its own delay of 64 equals 16 + 48.
			if (before * size < remaining)
			{
				path[depth].level = level;
				path[depth].count = static_cast<std::int32_t>(before);
				++depth;
				plan(remaining - before * size, next, cost + double(before) * kPartitionCost[level]);
				--depth;
			}
			else
			{
				// The taps run out before a switch to this size, so the path ends here; larger
				// sizes repeat the same total and change nothing.
				const std::int32_t n = partitionsFor(remaining);
				finish(level, n, cost + n * kPartitionCost[level]);
			}
		}
	}
};

} // namespace

std::int32_t CMIRVOConvolver::planPartitions(std::int32_t count, std::int32_t firstSize, CSplit* out)
{
	if (count < 1)
		return 0;
	// For a power of two this is its log2: 64 gives bit_width(63) = 6, so start is level 2, whose
	// size is 16 << 2 = 64.
	const std::int32_t bits = std::bit_width(static_cast<std::uint32_t>(firstSize < 1 ? 1 : firstSize - 1));
	std::int32_t start = bits - 4;
	start = start < 0 ? 0 : start > kLastLevel ? kLastLevel : start;
	CPlanner planner;
	planner.plan(count, start, 0.0);
	for (std::int32_t i = 0; i < planner.bestDepth; ++i)
		out[i] = planner.best[i];
	return planner.bestDepth;
}

void CMIRVOConvolver::init(CAudioBufferCache* cache, std::int32_t firstSize, const double* taps, std::int32_t count)
{
	destroy();
	CSplit splits[kLevelCount];
	const std::int32_t runs = planPartitions(count, firstSize, splits);
	std::int32_t remaining = count;
	for (std::int32_t i = 0; i < runs; ++i)
	{
		auto* segment = zemNew<CMIRVOConvolverSegment>();
		// Advances taps and remaining, so the next segment continues where this one stopped.
		segment->init(cache, splits[i].level + 4, splits[i].count, i == 0, taps, remaining);
		segments.add(segment);
	}
}

void CMIRVOConvolver::process(const double* in, double* out, std::int32_t count)
{
	for (CMIRVOConvolverSegment* segment : segments)
	{
		segment->primeScale = primeScale;
		segment->process(in, out, count);
	}
}

void CMIRVOConvolver::reset()
{
	for (CMIRVOConvolverSegment* segment : segments)
		segment->prime = true;
}

void CMIRVOConvolver::destroy()
{
	for (CMIRVOConvolverSegment* segment : segments)
		zemDelete(segment);
	segments.clear();
}

} // namespace zem
