/*
 * Checks how an image set is written to a file, read back and searched by range name. Payloads are
 * put together with CPayload, wrapped by imageSetFile and passed to readFile, or come from a set
 * that was filled and written. A read returns null on success and an error chain otherwise, which
 * takeFirstLine turns into text, empty for success. Ranges precede images in the payload, so a
 * failure among the images still leaves the ranges in the set.
 */
#include "Other/CImageSet.h"

#include "Core/CMemoryReader.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilders.h"
#include "support/ImageSetFuzzCheck.h"
#include "support/LogCapture.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImage;
using zem::CImageSet;
using zem::CString;
using zem_test::Bytes;
using zem_test::takeFirstLine;

namespace {

// Payload bytes written field by field.
struct CPayload
{
	// Copies the value in the machine's own byte order, which gives the low byte first on the
	// little-endian machines the expected bytes are written for.
	CPayload& i32(std::int32_t value)
	{
		const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
		bytes.insert(bytes.end(), raw, raw + 4);
		return *this;
	}
	// The name is stored as its length and its characters without a terminator. Range "a" thus
	// takes 4 + 1 + 4 + 4 = 13 bytes, and one with an empty name 12.
	CPayload& range(const char* name, std::int32_t first, std::int32_t last)
	{
		i32(static_cast<std::int32_t>(std::strlen(name)));
		bytes.insert(bytes.end(), name, name + std::strlen(name));
		return i32(first).i32(last);
	}
	// Takes over the image and deletes it once it is written, so pass a freshly made one and do
	// not use it afterwards.
	CPayload& image(std::int32_t index, CImage* image)
	{
		i32(index);
		zem::test::CRecordingOutput out;
		EXPECT_EQ(image->write(out), nullptr);
		zem::zemDelete(image);
		bytes.insert(bytes.end(), out.data.begin(), out.data.end());
		return *this;
	}

	Bytes bytes;
};

// The reader lives only for this call. A set that has been read keeps its own payload for the
// pixels, so it does not need the file bytes any longer.
zem::CErrorChain* readFile(CImageSet& set, const Bytes& file)
{
	zem::CMemoryReader reader(file.data(), static_cast<std::int32_t>(file.size()));
	return set.read(reader);
}

std::vector<std::string> rangeNames(const CImageSet& set)
{
	std::vector<std::string> names;
	for (const auto& node : set.ranges)
		names.push_back(zem_test::text(node.key));
	return names;
}

} // namespace

TEST(CImageSet, OtherVersionsReadAsEmpty)
{
	CImageSet set;
	// The set is filled first, so that the zero counts below prove that the read cleared it.
	zem_test::fillKnobStrip(set);
	// The first four bytes are the version, here 2. The two bytes after it are no valid content,
	// and the read still succeeds.
	Bytes file = {2, 0, 0, 0, 0xFF, 0xFF};
	EXPECT_EQ(readFile(set, file), nullptr);
	EXPECT_EQ(set.images.count(), 0);
	EXPECT_EQ(set.ranges.count(), 0);
	// The number is 0x73676D69; with the low byte first its bytes are 69 6D 67 73, the letters
	// "imgs".
	EXPECT_EQ(set.getTypeTag(), 1936158057u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(&CImageSet::kTypeTag), 4), "imgs");
}

TEST(CImageSet, EmptySetWritesZeroCounts)
{
	CImageSet set;
	const Bytes file = zem_test::bytesOf(set);
	ASSERT_GE(file.size(), 4u);
	EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Bytes({1, 0, 0, 0}));
	// Eight zero bytes are two counts of 0, one for ranges and one for images.
	EXPECT_EQ(zem_test::payloadOf(file), Bytes(8, 0));
	CImageSet back;
	EXPECT_EQ(readFile(back, file), nullptr);
	EXPECT_EQ(back.images.count(), 0);
	EXPECT_EQ(back.ranges.count(), 0);
}

TEST(CImageSet, IndicesGrowTheArrayAndLaterRecordsReplace)
{
	// The indices are out of order and 7 comes twice. The array grows to the highest index plus
	// one, 101, and its gaps hold null.
	const Bytes file = zem_test::imageSetFile(CPayload()
			.i32(0)
			.i32(3)
			.image(100, zem_test::makeDiscImage(3, 3, 1))
			.image(7, zem_test::makeDiscImage(2, 2, 1))
			.image(7, zem_test::makeDiscImage(5, 4, 2))
			.bytes);
	CImageSet set;
	ASSERT_EQ(takeFirstLine(readFile(set, file)), "");
	ASSERT_EQ(set.images.count(), 101);
	for (int i = 0; i < 100; ++i)
		EXPECT_TRUE(i == 7 || set.images[i] == nullptr) << i;
	ASSERT_NE(set.imageAt(7), nullptr);
	// Width 5 belongs to the last record for index 7; the first one was 2 wide.
	EXPECT_EQ(set.imageAt(7)->layers[0]->width, 5);
	EXPECT_EQ(set.imageAt(100)->layers[0]->width, 3);
	// 101 equals the count and so lies just past the end. imageAt answers null for it and for a
	// negative index, so callers can pass unchecked indices.
	EXPECT_EQ(set.imageAt(101), nullptr);
	EXPECT_EQ(set.imageAt(-1), nullptr);
}

TEST(CImageSet, RangesAreWrittenInNameOrder)
{
	CImageSet set;
	// Inserted in the reverse of name order, so that the expected payload shows the sorting. The
	// empty name is a valid key and comes first.
	set.ranges[CString("b")] = {4, 5};
	set.ranges[CString("a")] = {2, 3};
	set.ranges[CString("")] = {1, 8};
	const Bytes payload = zem_test::payloadOf(zem_test::bytesOf(set));
	const Bytes expected = CPayload().i32(3).range("", 1, 8).range("a", 2, 3).range("b", 4, 5).i32(0).bytes;
	EXPECT_EQ(payload, expected);
}

TEST(CImageSet, FindRangeLogsOnlyMissingNames)
{
	CImageSet set;
	zem_test::fillKnobStrip(set);
	zem_test::CLogCapture log;
	// findRange returns the first index of the range. A missing name gives 0, which a range
	// starting at index 0 would give as well, so the result alone does not tell the two apart.
	EXPECT_EQ(set.findRange(CString("Indicator")), 6);
	EXPECT_EQ(set.findRange(CString("LED")), 127);
	// The empty name is looked up without a log line even though no range has it yet.
	EXPECT_EQ(set.findRange(CString("")), 0);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(set.findRange(CString("Nope")), 0);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0], "Range not found <Nope>");
	set.ranges[CString("")] = {1, 8};
	EXPECT_EQ(set.findRange(CString("")), 1);
}

TEST(CImageSet, WriteThenReadRestoresEverything)
{
	CImageSet set;
	zem_test::fillKnobStrip(set);
	set.ranges[CString("")] = {6, 247};
	const Bytes file = zem_test::bytesOf(set);
	CImageSet back;
	ASSERT_EQ(takeFirstLine(readFile(back, file)), "");
	// Names sort by character code, so "BG" comes before "Base": capital G is 0x47 and small a is
	// 0x61.
	EXPECT_EQ(rangeNames(back), std::vector<std::string>({"", "BG", "Base", "Indicator", "LED"}));
	EXPECT_EQ(back.ranges.findValue(CString("Indicator"))->last, 126);
	ASSERT_EQ(back.images.count(), 248);
	for (int i = 0; i < 248; ++i)
	{
		// Empty slots must survive the trip as empty slots, since the index is how an image is
		// found.
		ASSERT_EQ(back.images[i] == nullptr, set.images[i] == nullptr) << i;
		if (set.images[i] == nullptr)
			continue;
		const zem::CImageLayer& a = *set.images[i]->layers[0];
		const zem::CImageLayer& b = *back.images[i]->layers[0];
		EXPECT_EQ(b.width, a.width);
		EXPECT_EQ(b.bytesPerPixel, a.bytesPerPixel);
		EXPECT_EQ(b.offsetY, a.offsetY);
		// Pixels are used in place inside the set's payload.
		ASSERT_NE(b.externalPixels, nullptr);
		// The layer only points into back.payload, so the payload has to stay in place as long as
		// the layers are used.
		EXPECT_GE(b.externalPixels, back.payload.data());
		EXPECT_LT(b.externalPixels, back.payload.data() + back.payload.size());
		// The written set holds its pixels in pixels and the read one refers to them through
		// externalPixels, so the bytes are compared across the two.
		EXPECT_EQ(Bytes(b.externalPixels, b.externalPixels + a.pixels.size()),
			Bytes(a.pixels.data(), a.pixels.data() + a.pixels.size()));
	}
	// A set read in place writes the same file again.
	EXPECT_EQ(zem_test::bytesOf(back), file);
	// Read again: the same content, nothing left over from the first read.
	ASSERT_EQ(takeFirstLine(readFile(back, file)), "");
	EXPECT_EQ(back.images.count(), 248);
}

// Counts and indices come from the file: they are checked before anything is made for them.
TEST(CImageSet, DamagedPayloadsFailWithAMessage)
{
	// 0x110000 is one past 0x10FFFF, the last Unicode code point, and is the first index refused.
	// A count is checked against the smallest record size: two ranges need at least 24 bytes, so
	// 13 left are too few although one range would fit. The kept ranges show how far each read
	// got.
	const struct
	{
		const char* what;
		Bytes payload;
		const char* message;
		int rangesKept;
	} cases[] = {
		{"negative index", CPayload().i32(0).i32(1).image(-1, zem_test::makeDiscImage(2, 2, 1)).bytes,
			"Invalid image index -1.", 0},
		{"index past the code points", CPayload().i32(1).range("a", 0, 0).i32(1).i32(0x110000).i32(0).bytes,
			"Invalid image index 1114112.", 1},
		{"huge image count", CPayload().i32(0).i32(0x7FFFFFFF).i32(2147483647).bytes,
			"Invalid count 2147483647 with 4 bytes left.", 0},
		{"range count beyond the bytes", CPayload().i32(2).range("a", 0, 0).bytes, "Invalid count 2 with 13 bytes left.", 0},
		{"cut inside a range", CPayload().i32(1).i32(50).bytes, "Invalid count 1 with 4 bytes left.", 0},
	};
	for (const auto& c : cases)
	{
		CImageSet set;
		const std::string first = takeFirstLine(readFile(set, zem_test::imageSetFile(c.payload)));
		EXPECT_EQ(first, c.message) << c.what;
		EXPECT_EQ(set.ranges.count(), c.rangesKept) << c.what;
	}
	// A cut inside an image keeps the images before it.
	Bytes payload = CPayload().i32(0).i32(2).image(3, zem_test::makeDiscImage(2, 2, 1)).image(4, zem_test::makeDiscImage(9, 9, 4)).bytes;
	// The ten bytes come off the end of the second image. Its slot is not created, which leaves a
	// count of 4 for index 3.
	payload.resize(payload.size() - 10);
	CImageSet set;
	EXPECT_NE(takeFirstLine(readFile(set, zem_test::imageSetFile(payload))), "");
	EXPECT_NE(set.imageAt(3), nullptr);
	EXPECT_EQ(set.images.count(), 4);
	// A damaged block or a cut file fails too.
	Bytes file = zem_test::bytesOf(set);
	// The cuts fall inside the four version bytes, shortly after them, and one byte before the
	// end.
	for (std::size_t cut : {std::size_t(2), std::size_t(6), file.size() - 1})
		EXPECT_NE(takeFirstLine(readFile(set, Bytes(file.begin(), file.begin() + static_cast<long>(cut)))), "") << cut;
}

TEST(CImageSet, FuzzedFilesLoadOrFailSafely)
{
	// The fixed seed makes a failing round repeat with the same bytes.
	std::mt19937 random(20261214);
	CImageSet knob;
	zem_test::fillKnobStrip(knob);
	CImageSet small;
	small.ranges[CString("")] = {0, 2};
	// The last argument becomes 1, 2 and 4 in turn; 3 is left out.
	for (int i = 0; i < 3; ++i)
		small.setImage(i, zem_test::makeDiscImage(6 + i, 5, i == 2 ? 4 : i + 1));
	const Bytes files[] = {zem_test::bytesOf(knob), zem_test::bytesOf(small)};
	const Bytes payloads[] = {zem_test::payloadOf(files[0]), zem_test::payloadOf(files[1])};
	for (int round = 0; round < 600; ++round)
	{
		// Even rounds damage the bare payload, so the changes land in counts, indices and records;
		// odd rounds damage the finished file. The source set changes every two rounds, which
		// gives each of the four combinations 150 rounds.
		const bool wrap = round % 2 == 0;
		Bytes bytes = wrap ? payloads[(round / 2) % 2] : files[(round / 2) % 2];
		const int changes = 1 + static_cast<int>(random() % 4);
		// A mutation may shorten the bytes, and the test for empty keeps the remainder by size()
		// from dividing by zero.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkImageSetBytes(bytes.data(), bytes.size(), false, wrap)) << "round " << round;
	}
	// The undamaged files must pass the same check, or the rounds above would prove little.
	for (const Bytes& file : files)
		ASSERT_TRUE(zem::test::checkImageSetBytes(file.data(), file.size(), false, false));
}

} // namespace
} // namespace ZEM_UNITY_ID
