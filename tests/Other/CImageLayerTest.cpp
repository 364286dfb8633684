#include "Other/CImageLayer.h"

#include "Core/CMemoryReader.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageLayer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A layer of width × height pixels encoded from the source.
Bytes encode(int width, int height, int bytesPerPixel, const Bytes& source, int sourceBits)
{
	CImageLayer layer;
	layer.init(0, 1.0, width, height, 0, 0, 0, 0, 0, 0.0, bytesPerPixel, 128, source.data(), sourceBits);
	layer.encodePixels(source.data(), sourceBits);
	EXPECT_TRUE(layer.isEncoded);
	return Bytes(layer.pixels.data(), layer.pixels.data() + layer.pixels.size());
}

// The bytes of row r's runs (from its offset to the next row's, or the end).
Bytes rowData(const Bytes& block, int row, int height)
{
	auto offsetOf = [&](int r) {
		return static_cast<std::size_t>(block[2 + 4 * r] | block[3 + 4 * r] << 8 | block[4 + 4 * r] << 16);
	};
	const std::size_t start = offsetOf(row);
	std::size_t end = block.size();
	for (int r = row + 1; r < height; ++r)
		if (offsetOf(r) != 0)
		{
			end = offsetOf(r);
			break;
		}
	return Bytes(block.begin() + static_cast<std::ptrdiff_t>(start), block.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes bgra(int count, int b, int g, int r, int a)
{
	Bytes bytes;
	for (int i = 0; i < count; ++i)
		bytes.insert(bytes.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)});
	return bytes;
}

} // namespace

TEST(CImageLayer, EncodesOnePixelExactly)
{
	EXPECT_EQ(encode(1, 1, 4, {10, 20, 30, 255}, 32), (Bytes{0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x0B, 30, 20, 10, 255}));
}

TEST(CImageLayer, EncodesRunsOfEachClass)
{
	// Forty transparent pixels: the row has offset 0 and no data.
	EXPECT_EQ(encode(40, 1, 4, bgra(40, 1, 2, 3, 0), 32), (Bytes{0x01, 0x00, 0, 0, 0, 0}));

	Bytes uniform = encode(40, 1, 4, bgra(40, 1, 2, 3, 255), 32);
	EXPECT_EQ(rowData(uniform, 0, 1), (Bytes{0x47, 0x01, 3, 2, 1, 255}));

	Bytes varied;
	Bytes expected{0x46, 0x01};
	for (int i = 0; i < 40; ++i)
	{
		varied.insert(varied.end(), {std::uint8_t(i), 2, 3, 255});
		expected.insert(expected.end(), {3, 2, std::uint8_t(i), 255});
	}
	EXPECT_EQ(rowData(encode(40, 1, 4, varied, 32), 0, 1), expected);

	// Alpha 3 transparent, 4 translucent (stored in full), 254 opaque and stored as 255.
	Bytes mixed = bgra(1, 5, 6, 7, 3);
	for (const Bytes& more : {bgra(1, 5, 6, 7, 4), bgra(1, 5, 6, 7, 254)})
		mixed.insert(mixed.end(), more.begin(), more.end());
	EXPECT_EQ(rowData(encode(3, 1, 4, mixed, 32), 0, 1), (Bytes{0x08, 0x09, 7, 6, 5, 4, 0x0B, 7, 6, 5, 255}));
}

TEST(CImageLayer, LongRunsSplitAt8191)
{
	const Bytes opaque(9000, 255);
	EXPECT_EQ(rowData(encode(9000, 1, 1, opaque, 8), 0, 1), (Bytes{0xFF, 0xFF, 0x4F, 0x19}));
	// Transparent beyond 8191 pixels is written as runs, not as offset 0.
	const Bytes clear(9000, 0);
	EXPECT_EQ(rowData(encode(9000, 1, 1, clear, 8), 0, 1), (Bytes{0xFC, 0xFF, 0x4C, 0x19}));
}

TEST(CImageLayer, TwoByteLayersKeepLevelAndAlpha)
{
	// Source pixels: level, alpha. Four opaque levels in one run, then a translucent one.
	const Bytes source{9, 255, 9, 255, 1, 255, 2, 254, 50, 100};
	EXPECT_EQ(rowData(encode(5, 1, 2, source, 16), 0, 1), (Bytes{0x22, 9, 9, 1, 2, 0x09, 50, 100}));
	// Every row of a multi-row layer has its own offset.
	const Bytes rows{0, 0, 0, 0, 7, 255, 7, 255};
	const Bytes block = encode(2, 2, 2, rows, 16);
	EXPECT_EQ(block[2], 0);
	EXPECT_EQ(rowData(block, 1, 2), (Bytes{0x13, 7}));
}

TEST(CImageLayer, SampleLevelDerivation)
{
	struct Case
	{
		int width, height, bits;
		Bytes source;
		int level;
	};
	Bytes threeByThree = bgra(9, 0, 0, 0, 255);
	const int levels[] = {0, 0, 0, 0, 10, 21, 0, 30, 40};
	for (int i = 0; i < 9; ++i)
		threeByThree[4 * i] = static_cast<std::uint8_t>(levels[i]);
	const Case cases[] = {
		{3, 3, 32, threeByThree, 25},   // (10 + 21 + 30 + 40) / 4 = 25.25
		{1, 5, 32, bgra(5, 9, 9, 9, 9), 255},
		{0, 0, 8, {}, 255},
		{2, 1, 8, {77, 1}, 77},
	};
	for (const Case& c : cases)
	{
		CImageLayer layer;
		layer.init(3, 2.0, c.width, c.height, 0, 0, 0, 0, 0, 0.0, 1, -1, c.source.data(), c.bits);
		EXPECT_EQ(layer.sampleLevel, c.level) << c.width << "x" << c.height;
		EXPECT_EQ(layer.invScale, 0.5);
		EXPECT_FALSE(layer.isEncoded);
	}
	EXPECT_EQ(CImageLayer::deriveSampleLevel(bgra(4, 1, 0, 0, 0).data(), 32, 2, 2), 1);
}

} // namespace
} // namespace ZEM_UNITY_ID
