/*
 * Draws sets of glyphs or images onto one tall sheet and writes it as a PNG file. The sheet's
 * height depends on how everything wraps, so the same painter runs twice: first without a bitmap
 * to measure, then with one of that height to draw. Its running top position is the state that
 * stacks the bands, each set giving one band per scale. Code that affects the layout must
 * therefore behave alike in both runs, and only the drawing itself may depend on the bitmap.
 */
#include "tools/zemgfx/CContactSheet.h"

#include "Core/CErrorChain.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "tools/common/CToolFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem::tools {

namespace {

constexpr int kMargin = 12;
constexpr int kGap = 8;

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
	// PNG numbers have their most significant byte first: 1600 is written as 00 00 06 40.
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& data)
{
	putBigEndian(out, static_cast<std::uint32_t>(data.size()));
	// Taken after the length was written, because the checksum covers the kind and the data but
	// not the length.
	const std::size_t start = out.size();
	out.insert(out.end(), kind, kind + 4);
	out.insert(out.end(), data.begin(), data.end());
	putBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Opaque RGBA rows of the bitmap (whose bytes are red, green, blue, alpha) as a PNG file.
bool encodePng(const CLinearBitmap& bitmap, std::vector<std::uint8_t>& png)
{
	std::vector<std::uint8_t> raw;
	for (int y = 0; y < bitmap.height; ++y)
	{
		// Each PNG row begins with a filter byte; 0 means the row is stored unfiltered.
		raw.push_back(0);
		for (int x = 0; x < bitmap.width; ++x)
		{
			const std::uint8_t* p = bitmap.pixelAt(x, y);
			raw.insert(raw.end(), {p[0], p[1], p[2], 255});
		}
	}
	// The upper bound guarantees room for the result. compress2 then replaces packedSize with the
	// real length, to which the buffer is cut.
	uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
	std::vector<std::uint8_t> packed(packedSize);
	if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
		return false;
	packed.resize(packedSize);
	const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	png.assign(signature, signature + 8);
	std::vector<std::uint8_t> header;
	putBigEndian(header, static_cast<std::uint32_t>(bitmap.width));
	putBigEndian(header, static_cast<std::uint32_t>(bitmap.height));
	// Eight bits per channel and colour type 6 (RGBA), matching the four bytes per pixel above,
	// without interlacing.
	header.insert(header.end(), {8, 6, 0, 0, 0});
	putChunk(png, "IHDR", header);
	putChunk(png, "IDAT", packed);
	putChunk(png, "IEND", {});
	return true;
}

// Lays out and, when a bitmap is given, draws; returns the height used.
class CSheetPainter
{
public:
	explicit CSheetPainter(CLinearBitmap* target) : bitmap(target)
	{
		const int tints[][3] = {{230, 140, 40}, {40, 110, 220}, {60, 170, 80}, {190, 60, 170}, {120, 120, 120}};
		for (int i = 0; i < 5; ++i)
			slotColours[i].buildRamp(tints[i][0], tints[i][1], tints[i][2], 0.5, 1.0, 0.0);
		ink.buildLinearRamp(20, 20, 20);
		checkLight.buildLinearRamp(235, 235, 235);
		checkDark.buildLinearRamp(200, 200, 200);
	}

	// Every set passed here must really be a CFont, since the cast below is unchecked.
	int fonts(const std::vector<CImageSet*>& sets)
	{
		for (CImageSet* set : sets)
			for (double scale : {1.0, 2.0})
				fontBand(static_cast<CFont&>(*set), scale);
		return top + kMargin;
	}

	int imageSets(const std::vector<CImageSet*>& sets)
	{
		for (CImageSet* set : sets)
			for (double scale : {1.0, 2.0})
				setBand(*set, scale);
		return top + kMargin;
	}

private:
	void blit(CImageLayer& layer, double scale, int x, int y, const CColor& colour)
	{
		// The scaled copy is fetched in the measuring run too, though nothing is drawn then.
		CImageLayer* copy = layer.getScaledLayer(scale);
		if (bitmap == nullptr || copy == nullptr)
			return;
		CImageBlit prepared;
		setupImageBlit(prepared, *copy, colour, true, 1.0);
		bitmap->blitImage(prepared, x, y, CIntRect{0, 0, bitmap->width, bitmap->height});
	}

	void line(int x0, int x1, int y, int red, int green, int blue)
	{
		if (bitmap != nullptr && y >= 0 && y < bitmap->height)
			bitmap->drawHLine(x0, x1, y, static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
				static_cast<std::uint8_t>(blue), 32768);
	}

	// Glyphs in code order, wrapped; each text line shows its line box (blue) and baseline (red).
	void fontBand(CFont& font, double scale)
	{
		const int ascent = static_cast<int>(std::ceil(font.fontAscent * scale));
		// The sum is rounded up rather than each part, so the line box is never more than a pixel
		// too tall.
		const int lineHeight = static_cast<int>(std::ceil((font.fontAscent + font.fontDescent) * scale));
		double pen = kMargin;
		int lineTop = top;
		auto startLine = [&]() {
			line(kMargin, CContactSheet::kWidth - kMargin, lineTop, 60, 90, 220);
			line(kMargin, CContactSheet::kWidth - kMargin, lineTop + lineHeight, 60, 90, 220);
			line(kMargin, CContactSheet::kWidth - kMargin, lineTop + ascent, 220, 40, 40);
		};
		startLine();
		for (CImage* image : font.images)
		{
			if (image == nullptr || image->layers.count() == 0)
				continue;
			CImageLayer& glyph = *image->layers[0];
			// invScale takes the advance from the layer's own pixels to scale 1, then scale to the
			// sheet: 20 with invScale 0.5 is 10 at scale 1.
			const double advance = glyph.advance * glyph.invScale * scale;
			if (pen + advance > CContactSheet::kWidth - kMargin)
			{
				pen = kMargin;
				lineTop += lineHeight + kGap;
				startLine();
			}
			// The pen stays fractional and is rounded only for drawing, so rounding errors do not
			// add up along the line. The y given is the baseline; the glyph's own offset lifts it
			// from there.
			blit(glyph, scale, static_cast<int>(std::lround(pen)), lineTop + ascent, ink);
			pen += advance + 2.0 * scale;
		}
		top = lineTop + lineHeight + 3 * kGap;
	}

	// Images in index order on checkerboard cells, wrapped.
	void setBand(CImageSet& set, double scale)
	{
		int x = kMargin;
		int rowHeight = 0;
		for (CImage* image : set.images)
		{
			if (image == nullptr)
				continue;
			CIntRect box{0, 0, 0, 0};
			for (CImageLayer* layer : image->layers)
			{
				CImageLayer::CScaledGeometry g;
				if (layer->computeScaledGeometry(scale, g))
					box = box.isEmpty() ? CIntRect{g.offsetX, g.offsetY, g.width, g.height}
										: unite(box, CIntRect{g.offsetX, g.offsetY, g.width, g.height});
			}
			const int cellWidth = std::max(box.width, 4) + 2 * kGap;
			const int cellHeight = std::max(box.height, 4) + 2 * kGap;
			// The second test keeps an image wider than the sheet from wrapping when it is already
			// first in its row, which would only add an empty row.
			if (x + cellWidth > CContactSheet::kWidth - kMargin && x > kMargin)
			{
				x = kMargin;
				top += rowHeight + kGap;
				rowHeight = 0;
			}
			checkerboard(CIntRect{x, top, cellWidth, cellHeight});
			// Subtracting the box origin cancels the layers' common offset: with box.x = -8,
			// blitting at x + 16 puts the leftmost pixel at x + 8. Slots outside 0..4 use the
			// nearest test colour.
			for (CImageLayer* layer : image->layers)
				blit(*layer, scale, x + kGap - box.x, top + kGap - box.y, slotColours[std::clamp(layer->colorSlot, 0, 4)]);
			x += cellWidth + kGap;
			rowHeight = std::max(rowHeight, cellHeight);
		}
		top += rowHeight + 3 * kGap;
	}

	static CIntRect unite(const CIntRect& a, const CIntRect& b)
	{
		const int left = std::min(a.x, b.x);
		const int topEdge = std::min(a.y, b.y);
		return CIntRect{left, topEdge, std::max(a.x + a.width, b.x + b.width) - left,
			std::max(a.y + a.height, b.y + b.height) - topEdge};
	}

	void checkerboard(const CIntRect& cell)
	{
		if (bitmap == nullptr)
			return;
		for (int y = cell.y; y < cell.y + cell.height; y += 8)
			for (int x = cell.x; x < cell.x + cell.width; x += 8)
			{
				// Squares at the right and bottom are cut to the cell, so a width of 20 is covered
				// by 8, 8 and 4.
				const CIntRect square{x, y, std::min(8, cell.x + cell.width - x), std::min(8, cell.y + cell.height - y)};
				bitmap->fillRect(square, ((x - cell.x) / 8 + (y - cell.y) / 8) % 2 == 0 ? checkLight : checkDark, 255, 1.0);
			}
	}

	CLinearBitmap* bitmap;
	int top = kMargin;
	CColor slotColours[5];
	CColor ink;
	CColor checkLight;
	CColor checkDark;
};

} // namespace

bool CContactSheet::write(const std::vector<CImageSet*>& sets, bool isFont, const std::string& pngPath, std::string& error)
{
	CSheetPainter measure(nullptr);
	const int height = isFont ? measure.fonts(sets) : measure.imageSets(sets);
	CLinearBitmap bitmap;
	// resize() reports failure by returning a chain, which has to be released here once the
	// message is made.
	if (CErrorChain* chain = bitmap.resize(kWidth, height, true))
	{
		CErrorChain::release(chain);
		error = "cannot make a sheet of " + std::to_string(height) + " rows";
		return false;
	}
	CColor paper;
	paper.buildLinearRamp(255, 255, 255);
	// The paper must be laid first, since everything after it is drawn on top.
	bitmap.fillRect(CIntRect{0, 0, kWidth, height}, paper, 255, 1.0);
	// A fresh painter is needed because the measuring one has already moved its top to the end of
	// the sheet.
	CSheetPainter painter(&bitmap);
	if (isFont)
		painter.fonts(sets);
	else
		painter.imageSets(sets);
	std::vector<std::uint8_t> png;
	if (!encodePng(bitmap, png))
	{
		error = "cannot compress " + pngPath;
		return false;
	}
	return CToolFile::writeAll(pngPath, png.data(), png.size(), error);
}

} // namespace zem::tools
