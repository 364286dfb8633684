/*
 * Writes image layer records to bytes, reads them back through different readers and checks which
 * ones are refused. A record is a run of fixed-size fields followed by a byte count and the pixel
 * block, and the tests damage it at known offsets. A layer read from a static resource points into
 * the resource's bytes, while the other readers used here leave it with its own copy. A refused
 * record must leave the layer empty and give an exact message. The same record builder also
 * supplies the seeds for the random mutations.
 */
#include "Other/CImageLayerData.h"

#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Other/CImageLayer.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/ImageLayerFuzzCheck.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageLayer;
using zem::CImageLayerData;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The record of a layer (colour slot first) with a pattern of all run types.
Bytes layerRecord(int bytesPerPixel, bool encoded, int width = 6, int height = 3)
{
	Bytes source;
	for (int i = 0; i < width * height; ++i)
	{
		// Alpha repeats every 5 pixels as 0, 120, 255, 255, 255. Rows are 6 wide by default, so
		// each starts at another point of the pattern, and the damaged cases below depend on where
		// the runs fall.
		const int alpha = i % 5 == 0 ? 0 : (i % 5 == 1 ? 120 : 255);
		source.insert(source.end(), {std::uint8_t(i * 9), std::uint8_t(i * 3), std::uint8_t(i), std::uint8_t(alpha)});
	}
	CImageLayer layer;
	layer.init(2, 1.0, width, height, -1, 2, 3, 4, 1, 7.5, bytesPerPixel, -1, source.data(), 32);
	if (encoded)
	{
		layer.encodePixels(source.data(), 32);
	}
	else
	{
		// Raw pixels are plain bytes without a header, for example 6 × 3 × 2 = 36.
		layer.pixels.reset(width * height * bytesPerPixel);
		for (int i = 0; i < layer.pixels.size(); ++i)
			layer.pixels[i] = static_cast<std::uint8_t>(i);
	}
	zem::test::CRecordingOutput out;
	// EXPECT is used because ASSERT returns without a value, which a function with a result does
	// not allow.
	EXPECT_EQ(layer.write(out), nullptr);
	return out.data;
}

// Offsets of the fields inside a record that starts with the colour slot.
constexpr std::size_t kScaleAt = 2, kWidthAt = 10, kHeightAt = 12, kBytesPerPixelAt = 34, kCountAt = 37, kPixelsAt = 41;

// Stores the low byte first, so -2 becomes FE FF.
void putI16(Bytes& record, std::size_t at, int value)
{
	record[at] = static_cast<std::uint8_t>(value);
	record[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::string readError(const Bytes& record)
{
	CImageLayer layer;
	zem::CMemoryReader reader(record.data(), static_cast<std::int32_t>(record.size()));
	const std::string text = zem_test::takeFirstLine(layer.read(reader));
	EXPECT_EQ(layer.width, 0) << "a refused record leaves the layer as it was";
	EXPECT_EQ(layer.pixels.size(), 0);
	return text;
}

} // namespace

TEST(CImageLayerData, RecordRoundTripsAndTruncatesFields)
{
	Bytes record = layerRecord(4, true);
	// One byte of the count is enough here because the block is shorter than 256 bytes. A larger
	// default layer would break this check.
	ASSERT_EQ(record[kCountAt] + 41u, record.size());
	CImageLayer layer;
	zem::CMemoryReader reader(record.data(), static_cast<std::int32_t>(record.size()));
	ASSERT_EQ(layer.read(reader), nullptr);
	EXPECT_EQ(layer.colorSlot, 2);
	EXPECT_EQ(layer.offsetX, -1);
	EXPECT_EQ(layer.extraHeight, 4);
	EXPECT_EQ(layer.advance, 7.5);
	EXPECT_TRUE(layer.isEncoded);
	EXPECT_EQ(layer.externalPixels, nullptr);

	// The slot is stored in 16 bits, so 70000 comes back as 70000 - 65536 = 4464. The negative
	// flags keep their sign.
	layer.colorSlot = 70000;
	layer.alignFlags = -3;
	zem::test::CRecordingOutput out;
	ASSERT_EQ(layer.write(out), nullptr);
	CImageLayer back;
	zem::CMemoryReader again(out.data.data(), static_cast<std::int32_t>(out.data.size()));
	ASSERT_EQ(back.read(again), nullptr);
	EXPECT_EQ(back.colorSlot, 4464);
	EXPECT_EQ(back.alignFlags, -3);
	ASSERT_EQ(back.pixels.size(), layer.pixels.size());
	EXPECT_EQ(std::memcmp(back.pixels.data(), layer.pixels.data(), static_cast<std::size_t>(layer.pixels.size())), 0);
}

TEST(CImageLayerData, ResourceBytesAreUsedInPlace)
{
	Bytes stream = layerRecord(2, true);
	stream.push_back(0xAB); // the next record's first byte
	const auto size = static_cast<std::int32_t>(stream.size());

	CImageLayer inPlace;
	zem::CMemoryReaderStatic resource(stream.data(), size);
	ASSERT_EQ(inPlace.read(resource), nullptr);
	// The layer borrows the stream's memory, so the stream must outlive it. The pixels array stays
	// empty and pixelData returns the borrowed pointer.
	EXPECT_EQ(inPlace.externalPixels, stream.data() + kPixelsAt);
	EXPECT_EQ(inPlace.pixels.size(), 0);
	EXPECT_EQ(inPlace.pixelData(), stream.data() + kPixelsAt);

	CImageLayer owned;
	zem::CMemoryReader copy(stream.data(), size);
	ASSERT_EQ(owned.read(copy), nullptr);
	EXPECT_EQ(owned.externalPixels, nullptr);
	EXPECT_EQ(std::memcmp(owned.pixels.data(), stream.data() + kPixelsAt, static_cast<std::size_t>(owned.pixels.size())), 0);

	std::int64_t a = 0, b = 0;
	ASSERT_EQ(resource.getPosition(&a), nullptr);
	ASSERT_EQ(copy.getPosition(&b), nullptr);
	// Both ways of reading must stop right behind the block. The in-place one has to step over the
	// pixels although it copies nothing, or the next record would be read from the wrong place.
	EXPECT_EQ(a, size - 1);
	EXPECT_EQ(b, size - 1);
}

TEST(CImageLayerData, RefusesDamagedRecords)
{
	struct Case
	{
		const char* name;
		Bytes record;
		std::string message;
	};
	std::vector<Case> cases;
	// The record is taken by value, so a case keeps its own copy and r can be rebuilt for the next
	// one.
	auto add = [&](const char* name, Bytes record, std::string message) {
		cases.push_back({name, std::move(record), std::move(message)});
	};
	{
		Bytes r = layerRecord(4, true);
		putI16(r, kWidthAt, -2);
		add("negative width", r, "Invalid image layer size -2 x 3 with 4 bytes per pixel.");
		r = layerRecord(4, true);
		putI16(r, kBytesPerPixelAt, 3);
		add("three bytes per pixel", r, "Invalid image layer size 6 x 3 with 3 bytes per pixel.");
	}
	for (double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
	{
		Bytes r = layerRecord(1, true);
		std::memcpy(&r[kScaleAt], &scale, 8);
		// NaN fails all three comparisons and so ends up at the last choice.
		add("scale", r, "Invalid image layer scale " + std::string(scale == 0 ? "0" : scale < 0 ? "-1" : scale > 0 ? "inf" : "nan") + ".");
	}
	{
		Bytes r = layerRecord(2, false);
		putI16(r, kHeightAt, 4);
		// The changed height asks for 6 × 4 × 2 = 48 bytes, while the block still has the 36 of
		// three rows.
		add("raw size", r, "Image layer holds 36 pixel bytes, expected 48.");
	}
	{
		Bytes r = layerRecord(4, true);
		putI16(r, kHeightAt, 2);
		add("row count", r, "Damaged run-length data in image layer row 0.");
	}
	{
		Bytes r = layerRecord(4, true);
		// The offsets start after two bytes and take four per row, so + 2 + 4 is the low byte of
		// row 1's.
		r[kPixelsAt + 2 + 4] = 0xF0; // row 1's offset past the block
		add("offset", r, "Damaged run-length data in image layer row 1.");
	}
	{
		Bytes r = layerRecord(4, true);
		// Row 0 then reads on into row 1's runs, which is where a run crosses the width.
		putI16(r, kWidthAt, 7);
		// Row 0 has 6 pixels and takes row 1's first run, one pixel long, to reach 7. Row 1 also
		// has 6, and then meets row 2's opaque run of three, which would end at 9.
		add("runs short of the width", r, "Damaged run-length data in image layer row 1.");
		r = layerRecord(4, true);
		// Row 0 starts with two runs of one pixel and then has an opaque run of three, which would
		// reach column 5 in a row of 4.
		putI16(r, kWidthAt, 4);
		add("a run across the width", r, "Damaged run-length data in image layer row 0.");
	}
	{
		// The block ends one byte early: the last run's header is missing.
		Bytes r = layerRecord(1, true);
		r.pop_back();
		// The count must shrink with the block. Otherwise the record would be short of bytes and
		// the run check would not be what refuses it.
		r[kCountAt] = static_cast<std::uint8_t>(r[kCountAt] - 1);
		add("last run cut off", r, "Damaged run-length data in image layer row 2.");
	}
	for (const Case& c : cases)
		EXPECT_EQ(readError(c.record), c.message) << c.name;
}

TEST(CImageLayerData, FileRecordsOwnTheirPixels)
{
	// Any stream without direct data copies the block.
	const Bytes record = layerRecord(1, true);
	zem::test::CSequentialInput input(record);
	CImageLayer layer;
	ASSERT_EQ(layer.read(input), nullptr);
	EXPECT_EQ(layer.externalPixels, nullptr);
	EXPECT_EQ(static_cast<std::size_t>(layer.pixels.size()) + kPixelsAt, record.size());
}

// Damaged records either fail with a message or draw without reading outside their block.
TEST(CImageLayerData, FuzzedRecordsReadOrFailSafely)
{
	// The seed is fixed, so a failing round can be repeated.
	std::mt19937 random(20261213);
	const Bytes seeds[] = {layerRecord(1, true), layerRecord(2, true), layerRecord(4, true), layerRecord(4, false),
		layerRecord(2, true, 40, 2)};
	for (int round = 0; round < 3000; ++round)
	{
		// The 5 must match the number of seeds. One seed is raw and one is 40 pixels wide, so both
		// forms and longer rows are mutated.
		Bytes bytes = seeds[round % 5];
		const int changes = 1 + static_cast<int>(random() % 4);
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkImageLayerBytes(bytes.data(), bytes.size())) << "round " << round;
	}
	// The unchanged seeds must pass the same check.
	for (const Bytes& seed : seeds)
		ASSERT_TRUE(zem::test::checkImageLayerBytes(seed.data(), seed.size()));
}

} // namespace
} // namespace ZEM_UNITY_ID
