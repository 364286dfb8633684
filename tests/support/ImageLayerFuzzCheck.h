#pragma once

#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Other/CColor.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zem::test {

// Reads arbitrary bytes as a layer record, in place and copied; every record that reads is
// drawn at a few positions and clips, translucent and opaque. The bytes live in a block of
// their exact size, so a sanitizer sees any stray access. False when a read that failed
// changed the layer.
inline bool checkImageLayerBytes(const std::uint8_t* bytes, std::size_t size)
{
	std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size > 0 ? size : 1]);
	if (size > 0)
		std::memcpy(data.get(), bytes, size);
	static CColor colour;
	if (colour.ramp == nullptr)
		colour.buildLinearRamp(200, 100, 50);
	CLinearBitmap bitmap;
	CErrorChain::release(bitmap.resize(24, 16, true));

	for (int inPlace = 0; inPlace < 2; ++inPlace)
	{
		CImageLayer layer;
		const auto count = static_cast<std::int32_t>(size);
		CMemoryReader copied(data.get(), count);
		CMemoryReaderStatic direct(data.get(), count);
		CInputStream& stream = inPlace != 0 ? static_cast<CInputStream&>(direct) : copied;
		if (CErrorChain* error = layer.read(stream))
		{
			CErrorChain::release(error);
			if (layer.width != 0 || layer.pixels.size() != 0 || layer.externalPixels != nullptr)
				return false;
			continue;
		}
		for (double opacity : {0.4, 1.0})
		{
			CImageBlit blit;
			setupImageBlit(blit, layer, colour, true, opacity);
			const CIntRect clips[] = {{0, 0, 24, 16}, {3, 2, 5, 9}};
			for (const CIntRect& clip : clips)
				for (int at : {-7, 0, 5})
					bitmap.blitImage(blit, at, at / 2, clip);
		}
	}
	return true;
}

} // namespace zem::test
