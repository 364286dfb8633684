#pragma once

#include "Core/CBuffer.h"
#include "Other/CImageResamplerParams.h"
#include "Other/CLanczosKernel.h"
#include "Other/CResampleAxis.h"

#include <cstdint>

namespace zem {

// Separable Lanczos resampling of rows of 8-bit samples with 1 to 4 interleaved channels, each
// channel (alpha included) filtered alone, with float intermediates. The destination is made
// in strips of rows: the vertical pass reads only the source rows a strip needs into padded
// float rows, the horizontal pass replicates the edges and filters each row. A context keeps
// its buffers, kernels and tables between calls; contexts come from a process-wide pool guarded
// by the image-layer lock and are never freed. One thread uses a context at a time.
class CImageResampler
{
public:
	CImageResampler() = default;
	CImageResampler(const CImageResampler&) = delete;
	CImageResampler& operator=(const CImageResampler&) = delete;

	// Returns the destination rows written (dh), or 0 when nothing was done: null or equal
	// buffers, negative source sizes, an empty destination, support below 2 or a channel
	// count outside 1..4. An empty source fills the destination with zeros.
	std::int32_t resize(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst, std::int32_t dw,
		std::int32_t dh, int channels, const CImageResamplerParams* params);

	// The pool; the caller holds the image-layer lock (CImageLayer::layerLock). Pop never fails:
	// an empty pool makes a new context.
	static CImageResampler* popPooled();
	static void pushPooled(CImageResampler* context);

	CBuffer<float> stripBuffer;
	CBuffer<float> columnBuffer;
	CLanczosKernel kernelY;
	CLanczosKernel kernelX;
	CResampleAxis axisY;
	CResampleAxis axisX;
	CImageResampler* next = nullptr;

private:
	struct CStrip
	{
		std::int32_t firstRow;
		std::int32_t rows;
	};

	void verticalPass(const std::uint8_t* src, std::int64_t srcStride, std::int32_t sw, std::int32_t sh, int channels,
		const CStrip& strip, std::int32_t rowFloats);
	void horizontalPass(float* row, std::int32_t sw, std::int32_t dw, int channels, const CLanczosKernel& kernel);
	static void convertRow(const float* values, std::uint8_t* target, std::int32_t count);
};

} // namespace zem
