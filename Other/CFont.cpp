/*
 * Loads and saves a font as a version word, the inherited image set and four metrics, and looks up
 * glyphs by code point. read and write must keep the same order, because the stream carries no
 * field names.
 */
#include "Other/CFont.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cmath>
#include <cstdio>

ZEM_ERROR_SOURCE("Other/CFont");

namespace zem {

namespace {

CErrorChain* readMetric(CInputStream& stream, double& metric)
{
	double value = 0.0;
	if (CErrorChain* error = stream.read(&value, 8))
		return ZEM_PASS_UP(error);
	// The value is checked before it is assigned, so a refused number leaves the old metric in
	// place.
	if (!std::isfinite(value))
	{
		char text[32];
		std::snprintf(text, sizeof text, "%g", value);
		return ZEM_ERROR(nullptr, "@zemstr_CFont_read_BadMetric Invalid font metric %1.", CString(text));
	}
	metric = value;
	return nullptr;
}

} // namespace

CErrorChain* CFont::read(CInputStream& stream)
{
	std::uint32_t version = 0;
	if (CErrorChain* error = stream.read(&version, 4))
		return ZEM_PASS_UP(error);
	// Returns with the stream just behind the version word; the rest of the font stays unread.
	if (version != kVersion)
		return nullptr;
	if (CErrorChain* error = CImageSet::read(stream))
		return ZEM_PASS_UP(error);
	for (double* metric : {&fontAscent, &fontDescent, &fontExtra, &fontHeight})
		if (CErrorChain* error = readMetric(stream, *metric))
			return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CFont::write(COutputStream& stream)
{
	const std::uint32_t version = kVersion;
	if (CErrorChain* error = stream.write(&version, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = CImageSet::write(stream))
		return ZEM_PASS_UP(error);
	for (const double metric : {fontAscent, fontDescent, fontExtra, fontHeight})
		if (CErrorChain* error = stream.write(&metric, 8))
			return ZEM_PASS_UP(error);
	return nullptr;
}

CImage* CFont::glyphOrReplacement(char32_t code) const
{
	const auto count = static_cast<std::uint32_t>(images.count());
	// Comparing unsigned before the cast keeps huge code points from becoming negative indices. An
	// empty slot inside the range also falls through to the replacement.
	CImage* image = code < count ? images[static_cast<int>(code)] : nullptr;
	if (image == nullptr && count > static_cast<std::uint32_t>(kReplacementGlyph))
		image = images[kReplacementGlyph];
	return image;
}

} // namespace zem
