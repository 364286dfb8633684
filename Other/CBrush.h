#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// A round pen tip for antialiased strokes: coverage masks of a filled disc, one per sub-pixel
// position of its centre, in one square atlas. The cell for phases (sx, sy) holds the disc
// centred at (r + sx/d, r + sy/d) from its top-left corner, d = 2^subpixelBits; its rows are
// d × maskSize bytes apart. A finished brush is read by any thread without locking.
class CBrush
{
public:
	static constexpr int kMaxMaskSize = 16;
	static constexpr int kMaxSubpixelBits = 4;
	// Sub-pixel bits of the brushes the cache builds.
	static constexpr int kCacheSubpixelBits = 4;
	// Sample lines per pixel row when a disc is rendered.
	static constexpr int kSampleLines = 40;

	CBrush() = default;
	~CBrush() { clear(); }
	CBrush(const CBrush&) = delete;
	CBrush& operator=(const CBrush&) = delete;

	void build(int bits, double diameterValue);
	// One size × size coverage mask of a disc centred at (centerX, centerY) from out's top-left.
	static void renderDisc(int size, std::uint8_t* out, int stride, double diameterValue, double centerX,
		double centerY);
	void clear();

	// On any failure the brush is left cleared. A stream over static memory lends its atlas
	// bytes in place (externalMask).
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;

	const std::uint8_t* mask() const { return externalMask != nullptr ? externalMask : maskData.data(); }
	int atlasBytes() const { return maskSize * maskSize << (2 * subpixelBits); }

	double centerOffset = 0.0;
	CBuffer<std::uint8_t> maskData;
	const std::uint8_t* externalMask = nullptr;
	double diameter = 0.0;
	std::int32_t maskSize = 0;
	std::int32_t subpixelBits = 0;
};

// The process-wide brush of exactly this diameter, built with 4 sub-pixel bits on first
// request and kept until the library unloads. Any thread; prefer asking while preparing on the
// main thread so render threads meet built brushes. Non-finite or negative diameters give the
// brush of diameter 0.
const CBrush* getCachedBrush(double diameter);
// Frees every cached brush: the library's unload. Later requests build anew.
void releaseBrushCache();
int cachedBrushCount();

} // namespace zem
