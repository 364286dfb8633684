/*
 * Checks the record of a single image: a two-byte layer count followed by the layers in drawing
 * order of the list. Images are filled through addLayer, written to a recording output and read
 * back from memory. A read replaces the layers the image held before, and when it fails it reports
 * an error chain and keeps what it has read so far.
 */
#include "Other/CImage.h"

#include "Core/CMemoryReader.h"
#include "Other/CImageLayer.h"
#include "support/ErrorText.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImage;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The image's layer list takes the new layer and nothing here deletes it. The single row is a
// constant 200, which the read test expects back as sampleLevel.
void addLayer(CImage& image, int slot, int width)
{
	const Bytes source(static_cast<std::size_t>(width), 200);
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(slot, 1.0, width, 1, 0, 0, 0, 0, 0, 0.0, 1, -1, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	image.layers.add(layer);
}

} // namespace

TEST(CImage, EmptyCountsConsumeTwoBytes)
{
	// 0xFFFF is -1 as a signed 16-bit count and is treated like 0. The 9s behind the count must
	// stay unread, so the position is checked to be 2.
	for (const Bytes& record : {Bytes{0, 0, 9, 9}, Bytes{0xFF, 0xFF, 9, 9}})
	{
		CImage image;
		addLayer(image, 1, 3);
		zem::CMemoryReader reader(record.data(), 4);
		ASSERT_EQ(image.read(reader), nullptr);
		EXPECT_EQ(image.layers.count(), 0);
		std::int64_t position = 0;
		ASSERT_EQ(reader.getPosition(&position), nullptr);
		EXPECT_EQ(position, 2);
	}
}

TEST(CImage, WritesAndReadsLayersInOrder)
{
	CImage image;
	addLayer(image, 1, 3);
	addLayer(image, 5, 40);
	zem::test::CRecordingOutput out;
	ASSERT_EQ(image.write(out), nullptr);

	CImage back;
	zem::CMemoryReader reader(out.data.data(), static_cast<std::int32_t>(out.data.size()));
	ASSERT_EQ(back.read(reader), nullptr);
	ASSERT_EQ(back.layers.count(), 2);
	EXPECT_EQ(back.layers[0]->colorSlot, 1);
	EXPECT_EQ(back.layers[1]->colorSlot, 5);
	EXPECT_EQ(back.layers[1]->width, 40);
	EXPECT_EQ(back.layers[1]->sampleLevel, 200);

	// Cut inside the second layer: the first stays, the failing one is kept as far as read.
	zem::CMemoryReader cut(out.data.data(), static_cast<std::int32_t>(out.data.size()) - 3);
	const std::string text = zem_test::takeText(back.read(cut), true);
	// Both names appear because the image adds its own entry to the error its layer returned.
	EXPECT_NE(text.find("Other/CImageLayerData"), std::string::npos) << text;
	EXPECT_NE(text.find("Other/CImage("), std::string::npos) << text;
	ASSERT_EQ(back.layers.count(), 2);
	EXPECT_EQ(back.layers[0]->width, 3);
	// Width 0 instead of 40 shows that the failed layer is a new one, not the one left by the
	// earlier read.
	EXPECT_EQ(back.layers[1]->width, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
