#pragma once

#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "support/ImageSetBuilders.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zem::test {

// Copies of this many pixels or more are skipped: a damaged file may ask for copies that are
// legal but too slow for a fuzz loop.
inline constexpr double kFuzzMaxCopyPixels = 1 << 20;

// Every layer of every image of a loaded set scales to 1.0, 1.5 and 2.0, and each copy made
// is drawn at a few positions, translucent and opaque.
inline void drawEveryLayer(const CImageSet& set)
{
	static CColor colour;
	if (colour.ramp == nullptr)
		colour.buildLinearRamp(30, 160, 220);
	CLinearBitmap bitmap;
	CErrorChain::release(bitmap.resize(40, 24, true));
	for (const CImage* image : set.images)
	{
		if (image == nullptr)
			continue;
		for (CImageLayer* layer : image->layers)
			for (double scale : {1.0, 1.5, 2.0})
			{
				CImageLayer::CScaledGeometry geometry;
				if (layer->computeScaledGeometry(scale, geometry)
					&& static_cast<double>(geometry.width) * geometry.height >= kFuzzMaxCopyPixels)
					continue;
				CImageLayer* copy = layer->getScaledLayer(scale);
				if (copy == nullptr)
					continue;
				for (double opacity : {0.5, 1.0})
				{
					CImageBlit blit;
					setupImageBlit(blit, *copy, colour, true, opacity);
					for (int at : {-5, 3})
						bitmap.blitImage(blit, at, at * 2, CIntRect{0, 0, 40, 24});
				}
			}
	}
}

// Reads arbitrary bytes as an image-set or font file; with `wrapPayload` the bytes are the
// payload, put into a sound file first so that the parser behind the block is reached. Every
// read either fails with an error chain or loads a set that draws. The bytes live in a block
// of their exact size, so a sanitizer sees any stray access. False on a failure without chain.
inline bool checkImageSetBytes(const std::uint8_t* bytes, std::size_t size, bool asFont, bool wrapPayload)
{
	zem_test::Bytes file(bytes, bytes + size);
	if (wrapPayload)
		file = zem_test::imageSetFile(file);
	if (asFont && wrapPayload)
	{
		const zem_test::Bytes inner = file;
		file = {1, 0, 0, 0};
		file.insert(file.end(), inner.begin(), inner.end());
		const double metrics[4] = {14.5, 3.25, 3.0, 10.5};
		const auto* raw = reinterpret_cast<const std::uint8_t*>(metrics);
		file.insert(file.end(), raw, raw + sizeof metrics);
	}
	std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[file.size() > 0 ? file.size() : 1]);
	if (!file.empty())
		std::memcpy(data.get(), file.data(), file.size());
	CMemoryReader reader(data.get(), static_cast<std::int32_t>(file.size()));

	// What a failed read leaves is drawn too: a font object keeps a partly read font.
	std::unique_ptr<CImageSet> set(asFont ? new CFont : new CImageSet);
	CErrorChain* error = set->read(reader);
	const bool sound = error == nullptr || error->lineCount() > 0;
	CErrorChain::release(error);
	drawEveryLayer(*set);
	return sound;
}

} // namespace zem::test
