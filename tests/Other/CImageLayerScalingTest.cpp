/*
 * Checks how a raw layer makes encoded copies of itself at other scales and keeps them.
 * getScaledLayer returns the layer itself if it is encoded, else a stored copy for that scale,
 * else a new one placed by computeScaledGeometry. That geometry is tested on its own for offsets,
 * alignment and size limits. The last test lets eight threads ask for the same copy at once and
 * expects them to share a single one.
 */
#include "Other/CImageLayer.h"

#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "support/LogCapture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageLayer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A raw layer at its scale whose pixels are a pattern of the given bytes per pixel (alpha opaque).
struct CRawLayer
{
	CRawLayer(int width, int height, int bytesPerPixel, double scale = 1.0, int offsetX = 0, int offsetY = 0,
		int alignFlags = 0, int sampleLevel = 128)
	{
		pixels.resize(static_cast<std::size_t>(width * height * bytesPerPixel));
		// The last byte of a pixel is 255 and the others vary. With one byte per pixel that byte
		// is the whole pixel, so the layer is solid 255.
		for (std::size_t i = 0; i < pixels.size(); ++i)
			pixels[i] = static_cast<std::uint8_t>(i % static_cast<std::size_t>(bytesPerPixel) == static_cast<std::size_t>(bytesPerPixel - 1)
					? 255
					: i * 7 % 200);
		layer.init(5, scale, width, height, offsetX, offsetY, 0, 0, alignFlags, 0.0, bytesPerPixel, sampleLevel,
			pixels.data(), bytesPerPixel * 8);
		// Scaling reads the layer's own pixels, so they are filled in after init and left
		// unencoded.
		layer.pixels.reset(static_cast<int>(pixels.size()));
		std::copy(pixels.begin(), pixels.end(), layer.pixels.data());
	}

	Bytes pixels;
	CImageLayer layer;
};

// The length comes from the layer's own array, so this suits layers that own their pixels. For
// borrowed pixels it would give an empty result.
Bytes pixelsOf(const CImageLayer& layer)
{
	return Bytes(layer.pixelData(), layer.pixelData() + layer.pixels.size());
}

} // namespace

TEST(CImageLayer, EncodedLayerIsItsOwnCopy)
{
	CRawLayer raw(4, 4, 1);
	raw.layer.encodePixels(raw.pixels.data(), 8);
	EXPECT_EQ(raw.layer.getScaledLayer(1.5), &raw.layer);
	EXPECT_EQ(raw.layer.getScaledLayer(2.0), &raw.layer);
	EXPECT_EQ(raw.layer.scaledCopies.count(), 0);
}

TEST(CImageLayer, CopiesAreMadeOncePerScale)
{
	// Sample level -1 asks for the level to be derived from the pixels instead of being given.
	CRawLayer raw(100, 40, 2, 1.0, 0, 0, 0, -1);
	CImageLayer::CScaledGeometry geometry;
	ASSERT_TRUE(raw.layer.computeScaledGeometry(1.5, geometry));
	EXPECT_EQ(geometry.offsetX, 0);
	EXPECT_EQ(geometry.offsetY, 0);
	// The centre of the first copy pixel maps back to 0.5 × 2/3 - 0.5 = -1/6 in source pixels, and
	// each further pixel moves on by 2/3.
	EXPECT_DOUBLE_EQ(geometry.startX, -1.0 / 6);
	EXPECT_DOUBLE_EQ(geometry.startY, -1.0 / 6);
	EXPECT_DOUBLE_EQ(geometry.step, 2.0 / 3);

	CImageLayer* copy = raw.layer.getScaledLayer(1.5);
	ASSERT_NE(copy, nullptr);
	EXPECT_TRUE(copy->isEncoded);
	EXPECT_EQ(copy->width, 150);
	EXPECT_EQ(copy->height, 60);
	EXPECT_EQ(copy->scale, 1.5);
	EXPECT_DOUBLE_EQ(copy->invScale, 1.0 / 1.5);
	EXPECT_EQ(copy->colorSlot, 5);
	EXPECT_EQ(copy->bytesPerPixel, 2);
	// The level is taken from the copy's first pixel.
	EXPECT_GE(copy->sampleLevel, 0);
	// A second request gives the same pointer and not just an equal layer. The copy is encoded, so
	// it answers a request for 2.0 with itself.
	EXPECT_EQ(raw.layer.getScaledLayer(1.5), copy);
	EXPECT_EQ(copy->getScaledLayer(2.0), copy);

	CImageLayer* doubled = raw.layer.getScaledLayer(2.0);
	ASSERT_NE(doubled, nullptr);
	EXPECT_NE(doubled, copy);
	EXPECT_EQ(doubled->width, 200);
	EXPECT_EQ(doubled->height, 80);
	EXPECT_EQ(raw.layer.scaledCopies.count(), 2);

	// At its own scale the copy is the layer's own pixels, encoded.
	CImageLayer* own = raw.layer.getScaledLayer(1.0);
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(own->width, 100);
	EXPECT_EQ(own->height, 40);
	// The expected bytes come from encoding the same source directly, so a copy at ratio 1 must
	// not change a pixel.
	CImageLayer encoded;
	encoded.init(5, 1.0, 100, 40, 0, 0, 0, 0, 0, 0.0, 2, 128, nullptr, 16);
	encoded.encodePixels(raw.pixels.data(), 16);
	EXPECT_EQ(pixelsOf(*own), pixelsOf(encoded));
	EXPECT_EQ(raw.layer.scaledCopies.count(), 3);
}

TEST(CImageLayer, ScaledGeometryShiftsAndAligns)
{
	// The part of the offset lost by floor is added to the size: 10 × 1.5 + 0.5 = 15.5 gives 16.
	// Width 11 makes 16.5, rounded up to 17, and the excess of 0.5 copy pixels is 1/3 of a source
	// pixel, which mode 2 adds in full. When shrinking, -3 × 0.5 = -1.5 goes down to -2, and 5.5 +
	// 0.5 = 6.
	const struct
	{
		int width, offsetX, alignFlags;
		double scale;
		int newWidth, newOffsetX;
		double startX;
	} cases[] = {
		// offset 3 at r 1.5: offset floor(4.5) = 4, grid shift -1/3.
		{10, 3, 0, 1.5, 16, 4, -1.0 / 3 + 1.0 / 3 - 0.5},
		{100, 3, 0, 1.5, 151, 4, -0.5},
		// Mode 2 adds the whole rounding excess, mode 1 half of it.
		{10, 0, 2, 1.5, 15, 0, -1.0 / 6},
		{11, 0, 2, 1.5, 17, 0, -1.0 / 6 + 1.0 / 3},
		{11, 0, 1, 1.5, 17, 0, -1.0 / 6 + 1.0 / 6},
		{11, 0, 0, 1.5, 17, 0, -1.0 / 6},
		// Shrinking: a 2.0 layer drawn at 1.0.
		{11, -3, 0, 0.5, 6, -2, -1.0 + 1.0 - 0.5},
	};
	for (const auto& c : cases)
	{
		CImageLayer layer;
		layer.init(0, 1.0, c.width, 4, c.offsetX, 0, 0, 0, c.alignFlags, 0.0, 1, 0, nullptr, 8);
		CImageLayer::CScaledGeometry geometry;
		ASSERT_TRUE(layer.computeScaledGeometry(c.scale, geometry));
		EXPECT_EQ(geometry.width, c.newWidth) << c.width << " " << c.offsetX << " " << c.alignFlags;
		EXPECT_EQ(geometry.offsetX, c.newOffsetX) << c.width << " " << c.offsetX;
		// The expected values are sums of thirds and sixths, so they are compared with a
		// tolerance.
		EXPECT_NEAR(geometry.startX, c.startX, 1e-12) << c.width << " " << c.offsetX << " " << c.alignFlags;
	}
	// The vertical mode sits in bits 2-3.
	CImageLayer layer;
	// The low two bits stay 0, so the horizontal start must not move while the vertical one shifts
	// by 1/3.
	layer.init(0, 1.0, 4, 11, 0, 0, 0, 0, 2 << 2, 0.0, 1, 0, nullptr, 8);
	CImageLayer::CScaledGeometry geometry;
	ASSERT_TRUE(layer.computeScaledGeometry(1.5, geometry));
	EXPECT_NEAR(geometry.startY, -1.0 / 6 + 1.0 / 3, 1e-12);
	EXPECT_NEAR(geometry.startX, -1.0 / 6, 1e-12);
}

// Sizes come from file values: a copy that does not fit the records is refused, logged once.
TEST(CImageLayer, OversizedCopiesAreRefusedOnce)
{
	// Doubling takes the first three cases to 40000 or 60000, beyond a signed 16-bit field. The
	// fourth makes 16000 × 16000 × 4 = 1024000000 bytes. In the last, one copy pixel would cover
	// 200 source pixels.
	const struct
	{
		int width, height, offsetX;
		double layerScale, scale;
	} cases[] = {
		{20000, 2, 0, 1.0, 2.0},
		{2, 20000, 0, 1.0, 2.0},
		{16, 16, 30000, 1.0, 2.0},
		{8000, 8000, 0, 1.0, 2.0}, // fits the records, but not the pixel bytes
		{100, 100, 0, 200.0, 1.0}, // shrinks beyond the filter's reach
	};
	for (const auto& c : cases)
	{
		CImageLayer layer;
		layer.init(0, c.layerScale, c.width, c.height, c.offsetX, 0, 0, 0, 0, 0.0, 4, 0, nullptr, 32);
		zem_test::CLogCapture log;
		EXPECT_EQ(layer.getScaledLayer(c.scale), nullptr) << c.width << "x" << c.height;
		// The second request must fail as well without adding a log line, so the refusal is
		// remembered although no copy is stored.
		EXPECT_EQ(layer.getScaledLayer(c.scale), nullptr);
		EXPECT_EQ(layer.scaledCopies.count(), 0);
		ASSERT_EQ(log.lines.size(), 1u) << c.width << "x" << c.height;
		EXPECT_EQ(log.lines[0].rfind("Scaled image layer too large (", 0), 0u) << log.lines[0];
	}
	CImageLayer edge;
	// 16383 × 2 = 32766 is still within the 16-bit limit of 32767. No pixels are needed, as only
	// the geometry is computed.
	edge.init(0, 1.0, 16383, 1, 0, 0, 0, 0, 0, 0.0, 1, 0, nullptr, 8);
	CImageLayer::CScaledGeometry geometry;
	EXPECT_TRUE(edge.computeScaledGeometry(2.0, geometry));
	EXPECT_EQ(geometry.width, 32766);
}

namespace {

// Waits for the gate, then asks the layer for its 1.5 copy.
class CCopyJob : public zem::CWorkerThread
{
public:
	// The job keeps references, so the layer, the gate and the counter must outlive its run.
	CCopyJob(CImageLayer& layer, std::atomic<bool>& gate, std::atomic<int>& waiting)
		: layer(layer), gate(gate), waiting(waiting)
	{
	}

	zem::CErrorChain* run() override
	{
		// Counting comes before the wait, because the test opens the gate once all eight jobs have
		// reported. The time limit keeps a job from spinning forever if the gate stays shut.
		++waiting;
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!gate && std::chrono::steady_clock::now() < limit)
			std::this_thread::yield();
		result = layer.getScaledLayer(1.5);
		return nullptr;
	}

	CImageLayer& layer;
	std::atomic<bool>& gate;
	std::atomic<int>& waiting;
	// Set by the worker and read by the test after waitAll, so it needs no lock of its own.
	CImageLayer* result = nullptr;
};

} // namespace

ZEM_THREAD_TEST(CImageLayer, ConcurrentRequestsShareOneCopy)
{
	for (int round = 0; round < 4; ++round)
	{
		// A new layer in each round has no copy yet, so the threads compete to make it.
		CRawLayer raw(120, 90, 4);
		std::atomic<bool> gate{false};
		std::atomic<int> waiting{0};
		std::vector<CCopyJob*> jobs;
		zem::CWorkerThreadPool pool;
		for (int i = 0; i < 8; ++i)
		{
			jobs.push_back(zem::zemNew<CCopyJob>(raw.layer, gate, waiting));
			ASSERT_EQ(pool.addThread(jobs.back()), nullptr);
		}
		for (int i = 0; i < pool.threadCount(); ++i)
			pool.thread(i)->startJob();
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// Holding the gate until all eight are running makes their requests overlap. Started one
		// by one, the first might finish before the others ask, and the test would show little.
		while (waiting < 8 && std::chrono::steady_clock::now() < limit)
			std::this_thread::yield();
		gate = true;
		ASSERT_EQ(pool.waitAll(true), nullptr);
		ASSERT_EQ(raw.layer.scaledCopies.count(), 1);
		// The results are read before releaseThreads, since the jobs were handed to the pool and
		// the pointers here do not own them.
		for (const CCopyJob* job : jobs)
			EXPECT_EQ(job->result, raw.layer.scaledCopies[0]);
		pool.releaseThreads();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
