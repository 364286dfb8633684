/*
 * Writes a small font to bytes, alters those bytes and reads them back to see what the font keeps.
 * The bytes begin with a four-byte version, go on with the glyph images and end with four doubles,
 * the metrics. The tests cut, overwrite or mutate the data by these fixed positions, so a change
 * to the layout must be followed here. A read returns null on success, which takeFirstLine turns
 * into an empty string.
 */
#include "Other/CFont.h"

#include "Core/CMemoryReader.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilders.h"
#include "support/ImageSetFuzzCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFont;
using zem_test::Bytes;
using zem_test::takeFirstLine;

namespace {

// Callers pass temporaries and go on using the font, so the font must not keep pointers into the
// file's bytes.
zem::CErrorChain* readFile(CFont& font, const Bytes& file)
{
	zem::CMemoryReader reader(file.data(), static_cast<std::int32_t>(file.size()));
	return font.read(reader);
}

Bytes smallFontFile()
{
	CFont font;
	zem_test::fillSmallFont(font);
	return zem_test::bytesOf(font);
}

// Index 0 is the ascent, 1 the descent, 2 the extra and 3 the height, which starts 8 bytes before
// the end. memcpy is used because the position need not be aligned for a double.
void setMetric(Bytes& file, int index, double value)
{
	std::memcpy(file.data() + file.size() - 32 + 8 * index, &value, 8);
}

} // namespace

TEST(CFont, OtherVersionsChangeNothing)
{
	CFont font;
	// The first four bytes, low byte first, give version 2. It is skipped without an error and the
	// font stays empty.
	EXPECT_EQ(readFile(font, {2, 0, 0, 0, 1, 0, 0, 0}), nullptr);
	EXPECT_EQ(font.images.count(), 0);
	EXPECT_EQ(font.fontAscent, 0.0);
	EXPECT_EQ(font.fontHeight, 0.0);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(&CFont::kTypeTag), 4), "font");

	ASSERT_EQ(takeFirstLine(readFile(font, smallFontFile())), "");
	// The same holds for a font that is already loaded: its glyphs and metrics survive.
	EXPECT_EQ(readFile(font, {7, 0, 0, 0}), nullptr);
	EXPECT_NE(font.imageAt(65), nullptr);
	EXPECT_EQ(font.fontAscent, 14.5);
}

TEST(CFont, RoundTripIsExact)
{
	CFont font;
	ASSERT_EQ(takeFirstLine(readFile(font, smallFontFile())), "");
	EXPECT_EQ(font.fontAscent, 14.5);
	EXPECT_EQ(font.fontDescent, 3.25);
	EXPECT_EQ(font.fontExtra, 3.0);
	EXPECT_EQ(font.fontHeight, 10.5);
	// Images are indexed by character code, so the highest code, 8710, makes 8711 slots. Codes
	// without a glyph, such as 8364, hold null.
	EXPECT_EQ(font.images.count(), 8711);
	EXPECT_EQ(font.ranges.count(), 0);
	ASSERT_NE(font.imageAt(8710), nullptr);
	EXPECT_EQ(font.imageAt(8364), nullptr);
	EXPECT_EQ(font.imageAt(65)->layers[0]->advance, 16.25);
	EXPECT_EQ(font.imageAt(32)->layers[0]->width, 0);
	EXPECT_EQ(font.imageAt(32)->layers[0]->advance, 8.5);
	int glyphs = 0;
	for (const zem::CImage* image : font.images)
		glyphs += image != nullptr ? 1 : 0;
	EXPECT_EQ(glyphs, 5);
	// The font read in place writes the same file again.
	EXPECT_EQ(zem_test::bytesOf(font), smallFontFile());
}

TEST(CFont, CutMetricsKeepTheGlyphs)
{
	const Bytes file = smallFontFile();
	for (int missing = 0; missing < 4; ++missing)
	{
		CFont font;
		// Keeps as many whole metrics as the counter says, plus three bytes of the next. At 2, 19
		// of the 32 bytes remain: ascent and descent are read, and the extra is cut.
		const std::string message = takeFirstLine(readFile(font, Bytes(file.begin(), file.end() - 32 + 8 * missing + 3)));
		EXPECT_NE(message.find("Premature end"), std::string::npos) << missing << ": " << message;
		EXPECT_NE(font.imageAt(8710), nullptr);
		EXPECT_EQ(font.fontAscent, missing > 0 ? 14.5 : 0.0);
		EXPECT_EQ(font.fontDescent, missing > 1 ? 3.25 : 0.0);
		EXPECT_EQ(font.fontExtra, missing > 2 ? 3.0 : 0.0);
		// The height comes last and is cut in all four rounds.
		EXPECT_EQ(font.fontHeight, 0.0);
	}
}

// Metrics reach integer conversions in text layout.
TEST(CFont, NonFiniteMetricsAreRefused)
{
	const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
		-std::numeric_limits<double>::infinity()};
	for (int index = 0; index < 4; ++index)
		for (double value : bad)
		{
			Bytes file = smallFontFile();
			setMetric(file, index, value);
			CFont font;
			const std::string message = takeFirstLine(readFile(font, file));
			// rfind from position 0 tests for a prefix, since the rest of the message is left
			// open.
			EXPECT_EQ(message.rfind("Invalid font metric ", 0), 0u) << message;
			EXPECT_EQ(font.fontHeight, 0.0);
		}
}

TEST(CFont, FuzzedFilesLoadOrFailSafely)
{
	std::mt19937 random(20261215);
	const Bytes file = smallFontFile();
	// Drops the version and the 32 metric bytes, leaving the image part. Even rounds mutate the
	// payload taken from it, odd rounds the whole file, and the wrap flag tells the checker which
	// form it gets.
	const Bytes payload = zem_test::payloadOf(Bytes(file.begin() + 4, file.end() - 32));
	for (int round = 0; round < 400; ++round)
	{
		const bool wrap = round % 2 == 0;
		Bytes bytes = wrap ? payload : file;
		const int changes = 1 + static_cast<int>(random() % 4);
		// The test for empty guards the modulo, because a remainder by zero is undefined.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkImageSetBytes(bytes.data(), bytes.size(), true, wrap)) << "round " << round;
	}
	ASSERT_TRUE(zem::test::checkImageSetBytes(file.data(), file.size(), true, false));
}

} // namespace
} // namespace ZEM_UNITY_ID
