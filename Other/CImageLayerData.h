#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// The stored part of an image layer: its geometry and its pixels, raw rows or the run-length
// form. Fields are read directly by the views and the image blit; they do not change after
// loading.
//
// Run-length form: u16 row count, one u32 offset per row (0 = the row is wholly transparent),
// then each row's runs covering exactly `width` pixels. A run header is one byte
// (count << 3 | type, count 1..31) or, with bit 2 set, a little-endian u16 (count up to 8191).
// Types: 0 transparent; 1 translucent pixels in full; 2 opaque pixels without alpha (4-byte
// layers keep 255); 3 one opaque value for the whole run.
class CImageLayerData
{
public:
	// Bytes of the record from `scale` up to the pixel byte count.
	static constexpr int kFieldBytes = 35;
	static constexpr int kMaxRunPixels = 8191;
	static constexpr int kMaxShortRunPixels = 31;

	enum ERunType : std::uint8_t
	{
		kTransparent = 0,
		kTranslucent = 1,
		kOpaque = 2,
		kSolid = 3
	};

	// Reads a record and checks it against the size and form it claims: a layer read from
	// a file can never make the blit read outside its block. On failure nothing changes.
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;

	// The pixel bytes in use: the resource's bytes in place, or the layer's own.
	const std::uint8_t* pixelData() const { return externalPixels != nullptr ? externalPixels : pixels.data(); }
	std::int32_t pixelByteCount() const { return externalPixels != nullptr ? externalByteCount : pixels.size(); }

	// Data bytes stored once per pixel of a type-2 run: the stored form without the alpha,
	// except for 4-byte layers which keep it.
	static int opaqueBytes(int bytesPerPixel) { return bytesPerPixel == 4 ? 4 : bytesPerPixel - 1; }
	void setScale(double value);

	double scale = 1.0;
	double invScale = 1.0;
	std::int32_t width = 0;
	std::int32_t height = 0;
	std::int32_t offsetX = 0;
	std::int32_t offsetY = 0;
	std::int32_t extraWidth = 0;
	std::int32_t extraHeight = 0;
	std::int32_t alignFlags = 0;
	std::int32_t sampleLevel = 128;
	double advance = 0.0;
	std::int32_t bytesPerPixel = 1;
	bool isEncoded = false;
	CBuffer<std::uint8_t> pixels;
	const std::uint8_t* externalPixels = nullptr;
	// Bytes at externalPixels, so that a layer read in place writes its pixels again.
	std::int32_t externalByteCount = 0;
};

} // namespace zem
