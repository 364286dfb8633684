/*
 * Runs one group of equal partitions as a block convolution in the frequency domain. Samples
 * collect in the plan's array while the previous result is played out at the same offset, which
 * gives the delay of one partition. When a block is full, its spectrum is multiplied by the
 * partitions' spectra into a queue of accumulators, whose head is transformed into the next output
 * block. Nodes circulate between the queue, the current output and a free list. init must come
 * before process, and priming sets the block position before any sample is taken in.
 */
#include "Audio/MIRVO/CMIRVOConvolverSegment.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <cstring>

namespace zem {

namespace {

double* acquireDoubles(CAudioBufferCache* cache, std::int32_t count)
{
	return static_cast<double*>(cache->acquire(static_cast<std::size_t>(count) * sizeof(double)));
}

} // namespace

// A reused buffer keeps its old contents; clearing hasProduct makes the next product overwrite
// them instead of adding to them.
CMIRVOConvolverSegment::CNode* CMIRVOConvolverSegment::takeNode()
{
	CNode* node = freeNodes;
	if (node != nullptr)
		freeNodes = node->next;
	else
	{
		node = zemNew<CNode>();
		constexpr std::int32_t kSlack = CMIRVOFFTPlan::kAlignment / sizeof(double);
		node->allocation = acquireDoubles(m_cache, 2 * n + 2 + kSlack);
		const auto address = reinterpret_cast<std::uintptr_t>(node->allocation);
		// Rounds up to the next aligned address; the slack doubles leave room for the shift, and
		// the unshifted pointer is kept because release needs it.
		const std::uintptr_t aligned = (address + CMIRVOFFTPlan::kAlignment - 1) & ~(CMIRVOFFTPlan::kAlignment - 1);
		node->buffer = node->allocation + (aligned - address) / sizeof(double);
	}
	node->next = nullptr;
	node->hasProduct = 0;
	return node;
}

void CMIRVOConvolverSegment::init(CAudioBufferCache* cache, std::int32_t log2Size, std::int32_t count, bool isFirst,
	const double*& taps, std::int32_t& remaining)
{
	destroy();
	m_cache = cache;
	a = log2Size;
	n = 1 << a;
	const std::int32_t N = 2 * n;
	m_plan = CMIRVOFFTPlan::acquire(a + 1);
	work = m_plan->samples();
	current = takeNode();
	addsOutput = !isFirst;
	tapDC = 0.0;
	m_partitionCount = count;
	CNode* lastPartition = nullptr;
	// FFTW's transforms are unnormalised, so 1/N goes into the taps once and the blocks need no
	// scaling.
	const double scale = 1.0 / N;
	for (std::int32_t p = 0; p < count; ++p)
	{
		CNode* node = takeNode();
		const std::int32_t used = std::clamp(remaining, 0, n);
		for (std::int32_t i = 0; i < used; ++i)
			work[i] = taps[i] * scale;
		// Zeros fill at least the back half, so the circular convolution of size N gives n valid
		// outputs at the front.
		std::fill(work + used, work + N, 0.0);
		taps += used;
		remaining -= used;
		m_plan->forwardSamples();
		std::copy(m_plan->bins(), m_plan->bins() + N + 2, node->buffer);
		// Bin 0 is the sum of the scaled taps, so tapDC ends as the sum of this segment's taps
		// divided by N.
		tapDC += node->buffer[0];
		(lastPartition != nullptr ? lastPartition->next : partitions) = node;
		lastPartition = node;
		CNode* accumulator = takeNode();
		(lastAccumulator != nullptr ? lastAccumulator->next : accumulators) = accumulator;
		lastAccumulator = accumulator;
	}
	// One spare node, so that the block rotation never has to make one.
	CNode* spare = takeNode();
	spare->next = freeNodes;
	freeNodes = spare;
	prime = true;
}

void CMIRVOConvolverSegment::releaseList(CNode*& list)
{
	while (list != nullptr)
	{
		CNode* next = list->next;
		CAudioBufferCache::release(list->allocation);
		zemDelete(list);
		list = next;
	}
}

void CMIRVOConvolverSegment::destroy()
{
	if (current != nullptr)
	{
		current->next = nullptr;
		releaseList(current);
	}
	releaseList(accumulators);
	releaseList(partitions);
	releaseList(freeNodes);
	lastAccumulator = nullptr;
	work = nullptr;
	CMIRVOFFTPlan::release(m_plan);
	m_plan = nullptr;
	m_partitionCount = 0;
}

// Sets the state a constant past input x0 would have left, dropping any partly filled block. With
// n = 16, x0 = 0.5 and taps summing to 2, dcIn is 0.5 × 32 = 16, tapDC is 2 / 32 = 0.0625 and
// dcOut is 1, which is x0 times the tap sum.
void CMIRVOConvolverSegment::primeWith(double x0)
{
	dcIn = x0 * (2 * n);
	dcOut = dcIn * tapDC;
	primeDC = true;
	left = n;
	std::fill(work + n, work + 2 * n, x0);
	std::fill(current->buffer, current->buffer + n, dcOut);
	for (CNode* node = accumulators; node != nullptr; node = node->next)
		node->hasProduct = 0;
	prime = false;
}

void CMIRVOConvolverSegment::process(const double* in, double* out, std::int32_t count)
{
	if (count <= 0 || m_plan == nullptr)
		return;
	if (prime)
		primeWith(in[0] * primeScale);
	while (count > 0)
	{
		// A chunk stops at the block's end: with n = 64, left = 20 and count = 100, the chunks are
		// 20, 64 and 16.
		const std::int32_t chunk = std::min(count, left);
		const std::int32_t p = n - left;
		std::memcpy(work + p, in, sizeof(double) * static_cast<std::size_t>(chunk));
		const double* block = current->buffer + p;
		if (addsOutput)
			for (std::int32_t k = 0; k < chunk; ++k)
				out[k] += block[k];
		else
			std::memcpy(out, block, sizeof(double) * static_cast<std::size_t>(chunk));
		if (chunk < left)
			left -= chunk;
		else
			finishBlock();
		in += chunk;
		out += chunk;
		count -= chunk;
	}
}

// work = [this block | previous block]: its spectrum meets every partition, and this block
// moves to the back for the next (the forward transform leaves its input as it was); the head
// accumulator becomes the next block's output, transformed into the spent output's buffer.
void CMIRVOConvolverSegment::finishBlock()
{
	m_plan->forwardSamples();
	// Must follow the forward transform, which still needs the older block in the back half.
	std::memcpy(work + n, work, sizeof(double) * static_cast<std::size_t>(n));
	multiplyAccumulate();
	CNode* spent = current;
	current = accumulators;
	accumulators = accumulators->next;
	// With a single partition the queue is now empty, and the fresh node below has to become its
	// head.
	if (accumulators == nullptr)
		lastAccumulator = nullptr;
	current->next = nullptr;
	m_plan->inverseInto(current->buffer, spent->buffer);
	// The samples were written to the spent node's buffer. Buffer and allocation move together, so
	// that a node still releases the memory its buffer lies in.
	std::swap(current->buffer, spent->buffer);
	std::swap(current->allocation, spent->allocation);
	spent->next = freeNodes;
	freeNodes = spent;
	CNode* fresh = takeNode();
	(lastAccumulator != nullptr ? lastAccumulator->next : accumulators) = fresh;
	lastAccumulator = fresh;
	left = n;
}

void CMIRVOConvolverSegment::multiplyAccumulate()
{
	const std::int32_t binCount = n + 1;
	const double* spectrum = m_plan->bins();
	CNode* partition = partitions;
	for (CNode* accumulator = accumulators; accumulator != nullptr && partition != nullptr;
		 accumulator = accumulator->next, partition = partition->next)
	{
		if (accumulator->hasProduct != 0)
			CMIRVOFFTPlan::multiplyAccumulateBins(spectrum, partition->buffer, accumulator->buffer, binCount);
		else
		{
			accumulator->hasProduct = 1;
			CMIRVOFFTPlan::multiplyBins(spectrum, partition->buffer, accumulator->buffer, binCount);
		}
	}
	if (!primeDC)
		return;
	primeDC = false;
	// The constant past input still reaches the outputs of the blocks to come.
	partition = partitions;
	for (CNode* accumulator = accumulators; accumulator != nullptr && partition != nullptr;
		 accumulator = accumulator->next, partition = partition->next)
	{
		// Accumulator j still lacks the past blocks' products with the partitions after j. A
		// constant has only bin 0, so their tap sums times dcIn suffice; this is added after the
		// products above, which overwrite fresh accumulators.
		double later = 0.0;
		for (CNode* k = partition->next; k != nullptr; k = k->next)
			later += k->buffer[0];
		accumulator->buffer[0] += later * dcIn;
	}
}

} // namespace zem
