#pragma once

#include "Core/CArray.h"
#include "Other/CImageLayerData.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CImageResampler;
class CUnfairLock;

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

	// Size, offsets and sampling of a copy for a display scale; the start is in source pixels
	// for a resampling with ratio -step.
	struct CScaledGeometry
	{
		std::int32_t width;
		std::int32_t height;
		std::int32_t offsetX;
		std::int32_t offsetY;
		double startX;
		double startY;
		double step;
	};
	// The biggest copy made: sizes and offsets fit the 16-bit fields of the records, the pixels
	// a pixel buffer, and a copy shrinks at most this much (the filter grows with the ratio).
	static constexpr std::int32_t kMaxScaledSize = 32767;
	static constexpr std::int64_t kMaxScaledBytes = std::int64_t{1} << 28;
	static constexpr double kMaxShrinkStep = 64.0;

	// False when the copy would exceed the limits above; the geometry is then unusable.
	bool computeScaledGeometry(double displayScale, CScaledGeometry& geometry) const;
	// An encoded layer itself; else its encoded copy for the scale, made on first use. Null when
	// the copy would be too large (logged once per layer): callers draw nothing for it.
	// Any thread; the copy belongs to the layer.
	CImageLayer* getScaledLayer(double displayScale);

	// Guards every layer's scaledCopies and the pool of resampler contexts. Held only for list
	// updates: resampling runs outside it.
	static CUnfairLock& layerLock();

	CArray<CImageLayer*> scaledCopies;
	std::int32_t colorSlot = 0;
	// Set when a refused copy has been logged.
	std::atomic<bool> copyRefusalLogged{false};

private:
	CImageLayer* findScaledCopy(double displayScale) const;
	CImageLayer* makeScaledCopy(double displayScale, const CScaledGeometry& geometry, CImageResampler& context);
};

} // namespace zem
