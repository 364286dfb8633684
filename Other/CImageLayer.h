#pragma once

#include "Core/CArray.h"
#include "Other/CImageLayerData.h"

#include <cstdint>

namespace zem {

// One layer of an image: its stored data, the colour slot the drawing view resolves, and the
// encoded copies made for other display scales (owned).
class CImageLayer : public CImageLayerData
{
public:
	CImageLayer() = default;
	~CImageLayer();
	CImageLayer(const CImageLayer&) = delete;
	CImageLayer& operator=(const CImageLayer&) = delete;

	// The colour slot (16 bits) and then the stored data.
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;

	// Sets every stored field; a negative sampleLevel is derived from the source pixels
	// (sourceBits 32: four-byte pixels, rows of width pixels). Pixels are left to encodePixels.
	void init(std::int32_t slot, double layerScale, std::int32_t layerWidth, std::int32_t layerHeight,
		std::int32_t layerOffsetX, std::int32_t layerOffsetY, std::int32_t layerExtraWidth,
		std::int32_t layerExtraHeight, std::int32_t layerAlignFlags, double layerAdvance,
		std::int32_t layerBytesPerPixel, std::int32_t layerSampleLevel, const std::uint8_t* source, int sourceBits);
	// Replaces the pixels by the run-length form of width × height source pixels of
	// sourceBits each. Four-byte sources hold blue, green, red, alpha.
	void encodePixels(const std::uint8_t* source, int sourceBits);
	// The defaults; the colour slot and the scaled copies stay.
	void reset();

	static std::int32_t deriveSampleLevel(const std::uint8_t* source, int sourceBits, std::int32_t w, std::int32_t h);

	CArray<CImageLayer*> scaledCopies;
	std::int32_t colorSlot = 0;
};

} // namespace zem
