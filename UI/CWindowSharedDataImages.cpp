#include "UI/CWindowSharedData.h"

#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CImageLayer.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

// Pixels of a copy along one axis of n pixels at offset o, for the scale ratio d.
std::int64_t scaledExtent(double d, std::int32_t n, std::int32_t o)
{
	return static_cast<std::int64_t>(
		std::ceil(std::trunc(128.0 * d * (n + o - std::floor(d * o) / d)) / 128.0));
}

// Other editors may add copies to a shared layer meanwhile: the list is read under its lock.
bool isCopyOf(const CImageLayer& copy, CImageLayer& layer)
{
	if (&copy == &layer)
		return true;
	CUnfairLockGuard guard(CImageLayer::layerLock());
	return std::find(layer.scaledCopies.begin(), layer.scaledCopies.end(), &copy) != layer.scaledCopies.end();
}

} // namespace

void CWindowSharedData::addPreparationCost(const CImageLayer& layer, double scale, std::int64_t& outputCost,
	std::int64_t& resamplingCost)
{
	// 32-bit product, as the layer sizes are bounded far below its range.
	const std::int64_t pixels = static_cast<std::int32_t>(static_cast<std::uint32_t>(layer.width) *
		static_cast<std::uint32_t>(layer.height));
	if (scale == layer.scale)
	{
		outputCost += pixels;
		return;
	}
	const double d = scale * layer.invScale;
	const std::int64_t output = scaledExtent(d, layer.width, layer.offsetX) * scaledExtent(d, layer.height, layer.offsetY);
	outputCost += output;
	resamplingCost += std::max(pixels, output) * layer.bytesPerPixel;
}

int CWindowSharedData::preparationThreads(std::int64_t outputCost, std::int64_t resamplingCost, int maxThreads,
	int pendingLayers)
{
	const double work = (35.0 * static_cast<double>(outputCost) + 14.0 * static_cast<double>(resamplingCost)) * 1.25e-6;
	const double rounded = std::floor(work + 0.5);
	const int byWork = rounded >= 1e9 ? 1'000'000'000 : static_cast<int>(rounded);
	return std::max(0, std::min({byWork, maxThreads, pendingLayers - 1}));
}

CWindowSharedData::CPrepareGroup& CWindowSharedData::prepareGroupOf(double scale)
{
	// Exact equality: a scale a rounding step apart is a copy of its own.
	for (CPrepareGroup* group : m_prepareGroups)
		if (group->scale == scale)
			return *group;
	auto* group = zemNew<CPrepareGroup>();
	group->scale = scale;
	m_prepareGroups.add(group);
	return *group;
}

void CWindowSharedData::prepareImageBlit(CImageBlit& entry, CImageLayer& layer, const CColor& colour,
	bool opacityIsFinal, double opacity, double pixelScale)
{
	entry.pendingColour = &colour;
	entry.pendingOpacity = opacity;
	entry.pendingOpacityIsFinal = opacityIsFinal;
	entry.opacity = 0;
	if (layer.isEncoded)
	{
		setupImageBlit(entry, layer, colour, opacityIsFinal, opacity);
		return;
	}
	CPrepareGroup& group = prepareGroupOf(pixelScale);
	// The copy is trusted only while the layer still lists it: a layer freed and another made
	// at its address must not find the old one's copy.
	if (CImageLayer** copy = group.prepared.findValue(&layer))
		if (*copy != nullptr && isCopyOf(**copy, layer))
		{
			setupImageBlit(entry, **copy, colour, opacityIsFinal, opacity);
			return;
		}
	group.pending[&layer].add(&entry);
	addPreparationCost(layer, pixelScale, group.outputCost, group.resamplingCost);
}

void CWindowSharedData::prepareImages(int maxThreads)
{
	for (int i = 0; i < m_prepareGroups.count(); ++i)
		if (!m_prepareGroups[i]->pending.isEmpty())
			prepareGroup(*m_prepareGroups[i], maxThreads);
	recycleImageBlits();
}

void CWindowSharedData::prepareGroup(CPrepareGroup& group, int maxThreads)
{
	const int threads = preparationThreads(group.outputCost, group.resamplingCost, maxThreads, group.pending.count());
	group.outputCost = 0;
	group.resamplingCost = 0;
	if (threads < 1)
	{
		while (prepareNextImage(group))
		{
		}
		return;
	}
	CWorkerThreadPool pool;
	for (int i = 0; i < threads; ++i)
		if (CErrorChain* error = pool.addThread(zemNew<CPrepareThread>(*this, group)))
			CErrorChain::logAndRelease(error);
		else
			++m_preparationWorkers;
	for (int i = 0; i < pool.threadCount(); ++i)
		pool.thread(i)->startJob();
	// The calling thread always takes part, so the work gets done even without a worker.
	while (prepareNextImage(group))
	{
	}
	if (CErrorChain* error = pool.waitAll(true))
		CErrorChain::logAndRelease(error);
}

bool CWindowSharedData::prepareNextImage(CPrepareGroup& group)
{
	CImageLayer* layer;
	CArray<CImageBlit*> entries;
	bool more;
	{
		CUnfairLockGuard guard(m_prepareLock);
		auto* node = group.pending.first();
		if (node == nullptr)
			return false;
		layer = node->key;
		entries = std::move(node->value);
		more = group.pending.count() >= 2;
		group.pending.erase(node);
	}
	CImageLayer* copy = layer->getScaledLayer(group.scale);
	{
		CUnfairLockGuard guard(m_prepareLock);
		group.prepared[layer] = copy;
		++m_preparedCopies;
	}
	for (CImageBlit* entry : entries)
		if (copy != nullptr)
			setupImageBlit(*entry, *copy, *entry->pendingColour, entry->pendingOpacityIsFinal, entry->pendingOpacity);
	return more;
}

CErrorChain* CWindowSharedData::CPrepareThread::run()
{
	while (m_data.prepareNextImage(m_group))
	{
	}
	return nullptr;
}

} // namespace zem
