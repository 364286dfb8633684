/*
 * Queues image draws and checks that preparation turns them into shared scaled copies. Layers from
 * one helper are queued as blit entries, preparation makes one copy per layer and exact scale, and
 * the tests read the entries and counters back. Two static calculations are checked by table: the
 * cost of a copy and the number of worker threads for a given cost. An entry must be taken, then
 * queued, and is filled only by preparation unless its copy already exists.
 */
#include "UI/CWindowSharedData.h"

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageBlit;
using zem::CImageLayer;
using zem::CWindowSharedData;

namespace {

// A raw four-byte layer at its own scale with opaque pixels.
std::unique_ptr<CImageLayer> makeLayer(int width, int height, double scale = 1.0)
{
	std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 200);
	auto layer = std::make_unique<CImageLayer>();
	layer->init(5, scale, width, height, 0, 0, 0, 0, 0, 0.0, 4, 128, pixels.data(), 32);
	// The local vector ends with this function, so the layer's own buffer is sized and filled
	// here.
	layer->pixels.reset(static_cast<int>(pixels.size()));
	std::copy(pixels.begin(), pixels.end(), layer->pixels.data());
	return layer;
}

} // namespace

TEST(CWindowSharedData, RequestsForOneLayerShareOneCopyAndLaterPaintsAreServedAtOnce)
{
	CWindowSharedData data;
	zem::CColor colour;
	auto layer = makeLayer(50, 20);
	CImageBlit* first = data.takeImageBlit();
	CImageBlit* second = data.takeImageBlit();
	data.prepareImageBlit(*first, *layer, colour, true, 1.0, 2.0);
	data.prepareImageBlit(*second, *layer, colour, true, 0.5, 2.0);
	EXPECT_EQ(first->opacity, 0) << "queued until the images are prepared";
	data.prepareImages(0);
	EXPECT_EQ(data.preparedCopyCount(), 1);
	// 50 pixels at scale 2 give 100; opacity is fixed point with 32768 for 1.0, so 0.5 becomes
	// 16384.
	EXPECT_EQ(first->width, 100);
	EXPECT_EQ(first->opacity, 32768);
	EXPECT_EQ(second->opacity, 16384);
	EXPECT_EQ(data.takenCount(), 0) << "entries go back to the pool and keep their contents";
	EXPECT_EQ(first->layer, second->layer);

	// The next paint finds the copy without queueing it again.
	CImageBlit* again = data.takeImageBlit();
	data.prepareImageBlit(*again, *layer, colour, true, 1.0, 2.0);
	EXPECT_EQ(again->width, 100);
	EXPECT_EQ(again->layer, first->layer);
	data.prepareImages(0);
	EXPECT_EQ(data.preparedCopyCount(), 1);
}

TEST(CWindowSharedData, ScalesAreGroupedByExactEquality)
{
	CWindowSharedData data;
	zem::CColor colour;
	auto layer = makeLayer(8, 8);
	// The third request joins the group of the first, while a difference of 0.0000001 is enough to
	// need a second copy.
	for (double scale : {1.0, 1.0000001, 1.0})
		data.prepareImageBlit(*data.takeImageBlit(), *layer, colour, true, 1.0, scale);
	EXPECT_EQ(data.prepareGroupCount(), 2);
	data.prepareImages(0);
	EXPECT_EQ(data.preparedCopyCount(), 2);
}

TEST(CWindowSharedData, PreparationCostCountsOutputAndResampling)
{
	struct CCase
	{
		double scale;
		std::int64_t output;
		// The expected figures are four times the larger pixel count: 16000 output × 4 at scale 2,
		// 4000 source × 4 at scale 0.5.
		std::int64_t resampling;
	};
	// A 100 × 40 four-byte layer at scale 1.
	const CCase cases[] = {{1.0, 4000, 0}, {2.0, 16000, 64000}, {0.5, 1000, 16000}};
	auto layer = makeLayer(100, 40);
	for (const CCase& c : cases)
	{
		std::int64_t output = 0;
		std::int64_t resampling = 0;
		CWindowSharedData::addPreparationCost(*layer, c.scale, output, resampling);
		EXPECT_EQ(output, c.output) << c.scale;
		EXPECT_EQ(resampling, c.resampling) << c.scale;
	}
}

TEST(CWindowSharedData, PreparationThreadsFollowTheWorkCappedByLimitAndLayers)
{
	struct CCase
	{
		std::int64_t output;
		std::int64_t resampling;
		int maxThreads;
		int layers;
		int expected;
	};
	// The rounded count is held to both caps: 6.125 gives 6, a limit of 2 cuts it to 2, and three
	// layers allow 3 - 1 = 2.
	const CCase cases[] = {
		{0, 0, 8, 10, 0},
		{11428, 0, 8, 10, 0},          // 0.49995
		{11429, 0, 8, 10, 1},          // 0.50001: halves go up
		{100'000, 100'000, 8, 10, 6},  // 6.125
		{100'000, 100'000, 2, 10, 2},  // the renderer's limit
		{100'000, 100'000, 8, 3, 2},   // one layer is left for the calling thread
		{100'000, 100'000, 8, 1, 0},
		{100'000, 100'000, 0, 10, 0},
	};
	for (const CCase& c : cases)
		EXPECT_EQ(CWindowSharedData::preparationThreads(c.output, c.resampling, c.maxThreads, c.layers), c.expected)
			<< c.output << " " << c.resampling << " " << c.maxThreads << " " << c.layers;
}

ZEM_THREAD_TEST(CWindowSharedData, ConcurrentPreparationFillsEveryEntryOnce)
{
	// Large enough that workers pay: every layer is copied once, every entry filled.
	CWindowSharedData data;
	zem::CColor colour;
	std::vector<std::unique_ptr<CImageLayer>> layers;
	std::vector<CImageBlit*> entries;
	for (int i = 0; i < 12; ++i)
	{
		layers.push_back(makeLayer(100, 50));
		for (int k = 0; k < 3; ++k)
		{
			entries.push_back(data.takeImageBlit());
			data.prepareImageBlit(*entries.back(), *layers.back(), colour, true, 1.0, 2.0);
		}
	}
	// Doubling 100 × 50 gives 20000 output pixels per layer, 240000 in all; the table above
	// already gets 6 threads from less, so the limit of 3 decides.
	data.prepareImages(3);
	EXPECT_EQ(data.preparationWorkerCount(), 3);
	EXPECT_EQ(data.preparedCopyCount(), 12);
	for (std::size_t i = 0; i < entries.size(); ++i)
	{
		EXPECT_EQ(entries[i]->width, 200) << i;
		// Three entries were queued per layer, so entries 0 to 2 belong to layer 0 and entry 35 to
		// layer 11.
		EXPECT_EQ(entries[i]->layer, layers[i / 3]->scaledCopies[0]) << i;
	}

	// One waiting layer, or no workers allowed: the calling thread does it all.
	auto single = makeLayer(64, 64);
	data.prepareImageBlit(*data.takeImageBlit(), *single, colour, true, 1.0, 3.0);
	data.prepareImages(8);
	auto another = makeLayer(64, 64);
	auto third = makeLayer(64, 64);
	data.prepareImageBlit(*data.takeImageBlit(), *another, colour, true, 1.0, 3.0);
	data.prepareImageBlit(*data.takeImageBlit(), *third, colour, true, 1.0, 3.0);
	data.prepareImages(0);
	// Still 3 from the first run, as neither later call added a worker; the copies grew by one and
	// then two, 12 + 3 = 15.
	EXPECT_EQ(data.preparationWorkerCount(), 3);
	EXPECT_EQ(data.preparedCopyCount(), 15);
}

} // namespace
} // namespace ZEM_UNITY_ID
