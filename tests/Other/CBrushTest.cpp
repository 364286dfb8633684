/*
 * Builds disc masks, writes them to a recording output, reads them back and asks the brush cache
 * for them, comparing sizes, pixels and pointers. A brush holds one atlas with a mask per
 * sub-pixel phase, either in its own maskData or lent through externalMask; the helpers go through
 * mask(), so the same comparison serves both. The stream tests start from written bytes and read
 * them whole, patched or mutated. The cache tests compare addresses, because the cache hands out
 * shared brushes.
 */
#include "Other/CBrush.h"

#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "support/BrushFuzzCheck.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/StreamTestSupport.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBrush;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes maskRows(const CBrush& brush)
{
	return Bytes(brush.mask(), brush.mask() + brush.atlasBytes());
}

Bytes written(const CBrush& brush)
{
	zem::test::CRecordingOutput out;
	// EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
	// function that returns Bytes.
	EXPECT_EQ(brush.write(out), nullptr);
	return out.data;
}

} // namespace

// The atlas is a square of maskSize << bits pixels a side: 15.0 at 4 bits gives (16 << 4)² = 65536
// bytes. The mask is capped at 16, so 20.0 gets an atlas of the same size, while diameter keeps
// the 20.0 asked for. In these cases centerOffset is maskSize / 2 - 1: 16 gives 7, and 1 gives
// -0.5.
TEST(CBrush, BuildSizes)
{
	struct Case
	{
		int bits;
		double diameter;
		int maskSize;
		int atlasBytes;
		double centerOffset;
	};
	const Case cases[] = {
		{4, 1.0, 2, 1024, 0.0},
		{4, 15.0, 16, 65536, 7.0},
		{4, 20.0, 16, 65536, 7.0},
		{4, 0.0, 1, 256, -0.5},
		{0, 7.0, 8, 64, 3.0},
	};
	for (const Case& c : cases)
	{
		CBrush brush;
		brush.build(c.bits, c.diameter);
		EXPECT_EQ(brush.maskSize, c.maskSize) << c.diameter;
		EXPECT_EQ(brush.maskData.size(), c.atlasBytes) << c.diameter;
		EXPECT_EQ(brush.centerOffset, c.centerOffset) << c.diameter;
		EXPECT_EQ(brush.diameter, c.diameter);
		// 64 bytes is the largest atlas here that stays inside the object; the 7.0 disc at 0 bits
		// lands exactly on that limit.
		EXPECT_EQ(brush.maskData.isInline(), c.atlasBytes <= 64) << c.diameter;
	}
	CBrush empty;
	empty.build(4, 0.0);
	for (std::uint8_t b : maskRows(empty))
		ASSERT_EQ(b, 0);
}

// With 0 bits there is one phase, and the mask's last row and column stay zero. For 3.0 the values
// add up to 1803, and 1803 / 255 = 7.07, the area π · 1.5².
TEST(CBrush, SmallDiscsWithoutSubpixels)
{
	struct Case
	{
		double diameter;
		Bytes mask;
	};
	const Case cases[] = {
		{1.0, {201, 0, 0, 0}},
		{2.0, {200, 200, 0, 200, 200, 0, 0, 0, 0}},
		{3.0, {139, 248, 139, 0, 248, 255, 248, 0, 139, 248, 139, 0, 0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		CBrush brush;
		brush.build(0, c.diameter);
		EXPECT_EQ(maskRows(brush), c.mask) << c.diameter;
	}
}

// Every cell holds the disc's area, whatever its sub-pixel phase.
TEST(CBrush, CellsCoverTheDiscArea)
{
	for (double diameter : {1.0, 2.5, 5.0, 9.0, 15.0})
	{
		CBrush brush;
		brush.build(4, diameter);
		const int size = brush.maskSize;
		const int rowLength = size << 4;
		const double radius = diameter / 2;
		const double area = M_PI * radius * radius;
		for (int sy = 0; sy < 16; ++sy)
			for (int sx = 0; sx < 16; ++sx)
			{
				double sum = 0;
				// Cells lie side by side in one picture, so the next pixel row is rowLength bytes
				// on, not size. For diameter 1.0, with size 2 and rowLength 32, the first pixel of
				// cell (3, 1) is at (1 * 2 + 0) * 32 + 3 * 2 + 0 = 70.
				for (int j = 0; j < size; ++j)
					for (int i = 0; i < size; ++i)
						sum += brush.mask()[(sy * size + j) * rowLength + sx * size + i];
				ASSERT_NEAR(sum / 255.0, area, area * 0.02) << diameter << " cell " << sx << "," << sy;
				if (diameter == 5.0)
				{
					// The literal π · 2.5² = 19.63 checks the result apart from the area computed
					// above.
					ASSERT_NEAR(sum / 255.0, 19.63, 0.4);
				}
			}
	}
}

// The stream form is a 28-byte header, then the atlas. Read through CMemoryReader, the brush owns
// its mask; through CMemoryReaderStatic it points into the bytes, which must then outlive it.
TEST(CBrush, StreamFormInPlaceOrOwned)
{
	CBrush source;
	source.build(2, 3.5);
	Bytes bytes = written(source);
	ASSERT_EQ(bytes.size(), 28u + static_cast<std::size_t>(source.atlasBytes()));
	// The extra byte proves that a read stops at the end of the atlas, at position size - 1. It is
	// added before the readers take bytes.data(), because growing the vector may move its storage.
	bytes.push_back(0x5A);
	const auto size = static_cast<std::int32_t>(bytes.size());

	CBrush owned;
	zem::CMemoryReader file(bytes.data(), size);
	ASSERT_EQ(owned.read(file), nullptr);
	EXPECT_EQ(owned.externalMask, nullptr);
	EXPECT_EQ(owned.centerOffset, source.centerOffset);
	EXPECT_EQ(owned.diameter, 3.5);
	EXPECT_EQ(owned.maskSize, source.maskSize);
	EXPECT_EQ(owned.subpixelBits, 2);
	EXPECT_EQ(maskRows(owned), maskRows(source));

	CBrush lent;
	zem::CMemoryReaderStatic resource(bytes.data(), size);
	ASSERT_EQ(lent.read(resource), nullptr);
	EXPECT_EQ(lent.externalMask, bytes.data() + 28);
	EXPECT_EQ(lent.maskData.size(), 0);
	EXPECT_EQ(maskRows(lent), maskRows(source));
	EXPECT_EQ(written(lent), written(source)) << "a lent atlas is written from the resource";
	std::int64_t a = 0, b = 0;
	ASSERT_EQ(file.getPosition(&a), nullptr);
	ASSERT_EQ(resource.getPosition(&b), nullptr);
	EXPECT_EQ(a, size - 1);
	EXPECT_EQ(b, size - 1);
}

TEST(CBrush, RefusesBadMasks)
{
	CBrush source;
	source.build(1, 2.0); // mask 3, 36 bytes
	const Bytes good = written(source);
	auto patched = [&](std::size_t at, const void* value, std::size_t n) {
		Bytes bytes = good;
		std::memcpy(&bytes[at], value, n);
		return bytes;
	};
	const std::int32_t seventeen = 17, zero = 0, five = 5, two = 2;
	const double inf = INFINITY, nan = NAN;
	struct Case
	{
		Bytes bytes;
		const char* message;
	};
	// The header has doubles at 0 and 8, the size at 16 and the sub-pixel bits at 20. Size 17 is
	// over the cap of 16. Bits of 2 would need (3 << 2)² = 144 bytes, not 36. The non-finite
	// doubles are refused even though size, bits and byte count agree.
	const Case cases[] = {
		{patched(16, &seventeen, 4), "Invalid brush mask (size 17, sub-pixel bits 1, 36 bytes)."},
		{patched(16, &zero, 4), "Invalid brush mask (size 0, sub-pixel bits 1, 36 bytes)."},
		{patched(20, &five, 4), "Invalid brush mask (size 3, sub-pixel bits 5, 36 bytes)."},
		{patched(20, &two, 4), "Invalid brush mask (size 3, sub-pixel bits 2, 36 bytes)."},
		{patched(8, &inf, 8), "Invalid brush mask (size 3, sub-pixel bits 1, 36 bytes)."},
		{patched(0, &nan, 8), "Invalid brush mask (size 3, sub-pixel bits 1, 36 bytes)."},
	};
	for (const Case& c : cases)
	{
		for (bool inPlace : {false, true})
		{
			CBrush brush;
			// The brush starts with a mask of its own, so the checks below show that a refused
			// read clears it.
			brush.build(0, 1.0);
			zem::CMemoryReader file(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
			zem::CMemoryReaderStatic resource(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
			const std::string text = zem_test::takeText(brush.read(inPlace ? static_cast<zem::CInputStream&>(resource) : file), true);
			EXPECT_EQ(text.substr(0, text.find('\n')), c.message);
			EXPECT_NE(text.find("Other/CBrush"), std::string::npos) << text;
			EXPECT_EQ(brush.maskSize, 0);
			// mask() must fall back to maskData, so no pointer into the refused bytes stays
			// behind.
			EXPECT_EQ(brush.mask(), brush.maskData.data());
			EXPECT_EQ(brush.maskData.size(), 0);
		}
	}
}

// Damaged stream forms either read into a consistent brush or fail and leave it cleared.
TEST(CBrush, FuzzedStreamFormsReadConsistently)
{
	std::mt19937 random(4711);
	CBrush a, b;
	a.build(0, 5.0);
	b.build(3, 2.0);
	// The second seed needs (3 << 3)² = 576 bytes, beyond the inline limit, while the first fits
	// inside the object.
	const Bytes seeds[] = {written(a), written(b)};
	for (int round = 0; round < 2000; ++round)
	{
		Bytes bytes = seeds[round % 2];
		// The empty check keeps the modulo below from dividing by zero.
		for (int i = 0; i < 3 && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkBrushBytes(bytes.data(), bytes.size())) << "round " << round;
	}
	for (const Bytes& seed : seeds)
		ASSERT_TRUE(zem::test::checkBrushBytes(seed.data(), seed.size()));
}

// Diameters are told apart as exact doubles, without rounding to a step. NaN and negative values
// share the brush of 0.0.
TEST(CBrush, CacheKeepsOneBrushPerDiameter)
{
	const CBrush* first = zem::getCachedBrush(3.25);
	EXPECT_EQ(zem::getCachedBrush(3.25), first);
	EXPECT_EQ(first->subpixelBits, 4);
	EXPECT_EQ(first->diameter, 3.25);
	EXPECT_NE(zem::getCachedBrush(1.5), zem::getCachedBrush(1.5000001));
	EXPECT_EQ(zem::getCachedBrush(NAN), zem::getCachedBrush(0.0));
	EXPECT_EQ(zem::getCachedBrush(-4.0), zem::getCachedBrush(0.0));
	// A lower bound, for 3.25, 1.5, 1.5000001 and 0.0: other tests in the same process may have
	// added more.
	EXPECT_GE(zem::cachedBrushCount(), 4);
}

// Render threads may ask at once: each diameter is built once and every thread gets it.
ZEM_THREAD_TEST(CBrush, ConcurrentRequestsShareOneBrush)
{
	const double diameters[] = {2.125, 4.375, 6.625, 8.875};
	std::vector<const CBrush*> seen(4 * 4);
	std::vector<std::thread> threads;
	// Each thread starts at another diameter, so the requests overlap in a different order: thread
	// 1 asks for 4.375, 6.625, 8.875, 2.125. The threads write separate slots of a vector sized
	// beforehand, so seen needs no lock.
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t] {
			for (int i = 0; i < 4; ++i)
				seen[t * 4 + i] = zem::getCachedBrush(diameters[(i + t) % 4]);
		});
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 4; ++t)
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(seen[t * 4 + i], zem::getCachedBrush(diameters[(i + t) % 4]));
}

} // namespace
} // namespace ZEM_UNITY_ID
