/*
 * Resamples 8-bit images in two passes and keeps the contexts that do it in a linked pool. A call
 * settles ratio and start for each axis, refreshes the kernels, then the axis tables built from
 * them, and then sizes the buffers from the padding those tables report; this order matters. For
 * each strip the vertical pass fills the strip buffer with float rows, and each row is filtered
 * across into the column buffer and converted to bytes. The pool functions take no lock
 * themselves.
 */
#include "Other/CImageResampler.h"

#include "Core/CZemMemAllocator.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zem {

namespace {

// Free contexts, linked through `next`; guarded by the image-layer lock.
CImageResampler* pooledContexts = nullptr;

// Slack floats after each buffer: weight vectors are padded to four floats, so a dot product
// may read up to three floats past its last tap.
constexpr std::int32_t kSlackFloats = 16;

// Grows a float buffer to at least n floats plus the slack, which is zeroed so that padded
// reads multiply zero weights by zero. Returns whether the storage moved.
bool growFloats(CBuffer<float>& buffer, std::int64_t n)
{
	const std::int64_t needed = n + kSlackFloats;
	// The test includes the slack, so a buffer kept from a bigger call still has room for padded
	// reads.
	if (buffer.size() >= needed)
		return false;
	buffer.reset(static_cast<std::int32_t>(needed));
	std::memset(buffer.data() + n, 0, kSlackFloats * sizeof(float));
	return true;
}

// One destination sample: out[c] = sum of weight × sample over the taps, four lanes at a time.
// The weight vector repeats each tap per channel and is padded with zero weights.
template <int C>
inline void dotTaps(const float* weights, const float* data, std::int32_t vectorLength, float* out)
{
	if constexpr (C == 3)
	{
		float sum[3] = {0.0f, 0.0f, 0.0f};
		// Three channels do not line up with four lanes, so whole taps are summed and the padding
		// is left out: with 6 taps and a vector length of 20 the loop stops after 18.
		for (std::int32_t i = 0; i + 2 < vectorLength; i += 3)
		{
			sum[0] += weights[i] * data[i];
			sum[1] += weights[i + 1] * data[i + 1];
			sum[2] += weights[i + 2] * data[i + 2];
		}
		out[0] = sum[0];
		out[1] = sum[1];
		out[2] = sum[2];
	}
	else
	{
		float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		for (std::int32_t i = 0; i < vectorLength; i += 4)
			for (int l = 0; l < 4; ++l)
				lane[l] += weights[i + l] * data[i + l];
		// With one channel the four lanes hold parts of the same sum; with two, lanes 0 and 2
		// belong to the first channel and 1 and 3 to the second. Regrouping the additions can
		// change the last bits of the result.
		if constexpr (C == 1)
			out[0] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
		else if constexpr (C == 2)
		{
			out[0] = lane[0] + lane[2];
			out[1] = lane[1] + lane[3];
		}
		else
		{
			for (int l = 0; l < 4; ++l)
				out[l] = lane[l];
		}
	}
}

template <int C>
void filterRow(const CResampleAxis& axis, const float* row, std::int32_t dw, std::int32_t vectorLength, float* out)
{
	for (std::int32_t j = 0; j < dw; ++j)
	{
		const CResampleAxis::CEntry& entry = axis.entries[j];
		// entry.first counts pixels from the start of the padded row, not from the first source
		// pixel, so the row pointer must include the left padding.
		dotTaps<C>(entry.weights, row + entry.first * C, vectorLength, out + static_cast<std::int64_t>(j) * C);
	}
}

// Per-axis ratio and start as the caller's parameters ask.
void axisSetting(double ratioParam, double startParam, std::int32_t source, std::int32_t destination, double& ratio,
	double& start)
{
	if (ratioParam < 0.0)
	{
		ratio = -ratioParam;
		start = startParam;
		return;
	}
	ratio = ratioParam > 0.0 ? ratioParam : static_cast<double>(source) / destination;
	// Makes pixel centres meet: 100 source samples to 50 give ratio 2 and start 0.5, so
	// destination sample 0 lies midway between source samples 0 and 1.
	start = startParam - 0.5 + 0.5 * ratio;
}

} // namespace

CImageResampler* CImageResampler::popPooled()
{
	CImageResampler* context = pooledContexts;
	if (context == nullptr)
		return zemNew<CImageResampler>();
	// Last in, first out: the context returned most recently is reused first, with its buffers and
	// tables still in place.
	pooledContexts = context->next;
	context->next = nullptr;
	return context;
}

void CImageResampler::pushPooled(CImageResampler* context)
{
	context->next = pooledContexts;
	pooledContexts = context;
}

std::int32_t CImageResampler::resize(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
	std::int32_t dw, std::int32_t dh, int channels, const CImageResamplerParams* params)
{
	if (src == nullptr || dst == nullptr || src == dst || sw < 0 || sh < 0 || dw < 1 || dh < 1 || channels < 1
		|| channels > 4)
		return 0;
	static const CImageResamplerParams defaults;
	const CImageResamplerParams& p = params != nullptr ? *params : defaults;
	// Written as a negation so that a NaN support is refused too.
	if (!(p.support >= 2.0))
		return 0;
	const std::int64_t rowBytes = static_cast<std::int64_t>(dw) * channels;
	const std::int64_t dstStride = p.dstStride >= 1 ? p.dstStride : rowBytes;
	// This must come before the ratios are worked out: a size of 0 would give a default ratio of
	// 0, which is refused below. Bytes between rows are not touched.
	if (sw == 0 || sh == 0)
	{
		for (std::int32_t r = 0; r < dh; ++r)
			std::memset(dst + r * dstStride, 0, static_cast<std::size_t>(rowBytes));
		return dh;
	}
	const std::int64_t srcStride = p.srcStride >= 1 ? p.srcStride : static_cast<std::int64_t>(sw) * channels;

	double ratioX, startX, ratioY, startY;
	axisSetting(p.ratioX, p.startX, sw, dw, ratioX, startX);
	axisSetting(p.ratioY, p.startY, sh, dh, ratioY, startY);
	if (!std::isfinite(ratioX) || !std::isfinite(ratioY) || !(ratioX > 0.0) || !(ratioY > 0.0) || !std::isfinite(startX)
		|| !std::isfinite(startY))
		return 0;

	// Both axes are marked because the horizontal table may have been built with kernelY as well.
	if (kernelY.setup(channels, p.support, ratioY))
	{
		axisY.markForRebuild();
		axisX.markForRebuild();
	}
	CLanczosKernel* kernelForX = &kernelY;
	// Equal ratios share one kernel, so kernelX is set up only when the axes differ.
	if (ratioX != ratioY)
	{
		if (kernelX.setup(channels, p.support, ratioX))
			axisX.markForRebuild();
		kernelForX = &kernelX;
	}
	// Catches a change between shared and separate kernels when neither kernel itself changed; the
	// table would otherwise keep entries from the other one.
	if (axisX.builtWith() != kernelForX)
		axisX.markForRebuild();
	axisY.build(sh, dh, kernelY, startY);
	axisX.build(sw, dw, *kernelForX, startX);

	const std::int32_t rowFloats = (axisX.padBefore + sw + axisX.padAfter) * channels;
	// Gives a strip the share of rows whose source and float bytes come to about 5.5 million. With
	// srcStride 4000, sh 1000, rowFloats 4000 and dh 500 the total is 12000001 bytes, so a strip
	// has 229 rows and the strips are 229, 229 and 42. The result is held between 8 and dh.
	const double perStrip = std::trunc(
		dh * 5500000.0 / (static_cast<double>(srcStride) * sh + 1.0 + 4.0 * rowFloats * static_cast<double>(dh)));
	const double minRows = perStrip > 8.0 ? perStrip : 8.0;
	const std::int32_t stripRows = dh < minRows ? dh : static_cast<std::int32_t>(minRows);
	const std::int64_t paddedColumn = static_cast<std::int64_t>(axisY.padBefore + sh + axisY.padAfter) * channels;
	growFloats(columnBuffer, paddedColumn > rowBytes ? paddedColumn : rowBytes);
	growFloats(stripBuffer, static_cast<std::int64_t>(stripRows) * rowFloats);

	for (std::int32_t firstRow = 0; firstRow < dh; firstRow += stripRows)
	{
		const CStrip strip{firstRow, dh - firstRow < stripRows ? dh - firstRow : stripRows};
		verticalPass(src, srcStride, sw, sh, channels, strip, rowFloats);
		for (std::int32_t j = 0; j < strip.rows; ++j)
		{
			// columnBuffer holds a single filtered row, so it must be converted before the next
			// one overwrites it.
			horizontalPass(stripBuffer.data() + static_cast<std::int64_t>(j) * rowFloats, sw, dw, channels, *kernelForX);
			convertRow(columnBuffer.data(), dst + (firstRow + j) * dstStride, static_cast<std::int32_t>(rowBytes));
		}
	}
	return dh;
}

// Row by row: each strip row is the weighted sum of the source rows its taps name, edge rows
// replicated, then its padding is filled with its first and last pixel.
void CImageResampler::verticalPass(const std::uint8_t* src, std::int64_t srcStride, std::int32_t sw, std::int32_t sh,
	int channels, const CStrip& strip, std::int32_t rowFloats)
{
	const std::int32_t taps = kernelY.taps;
	const std::int32_t samples = sw * channels;
	const std::int32_t before = axisX.padBefore * channels;
	for (std::int32_t j = 0; j < strip.rows; ++j)
	{
		float* row = stripBuffer.data() + static_cast<std::int64_t>(j) * rowFloats;
		float* out = row + before;
		std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(float));
		const CResampleAxis::CEntry& entry = axisY.entries[strip.firstRow + j];
		for (std::int32_t k = 0; k < taps; ++k)
		{
			// The weights repeat per channel, so tap k is found at k * channels; one copy is
			// enough for the whole row.
			const float weight = entry.weights[k * channels];
			if (weight == 0.0f)
				continue;
			// The table counts rows with the padding included. With first 1 and padBefore 3, tap 0
			// names row -2, which is clamped to row 0.
			std::int64_t y = entry.first + k - axisY.padBefore;
			y = y < 0 ? 0 : (y >= sh ? sh - 1 : y);
			const std::uint8_t* line = src + y * srcStride;
			for (std::int32_t i = 0; i < samples; ++i)
				out[i] += weight * static_cast<float>(line[i]);
		}
		// `before` is a multiple of channels, so the remainder keeps each channel in its place.
		for (std::int32_t i = 0; i < before; ++i)
			row[i] = out[i % channels];
		const float* lastPixel = out + samples - channels;
		for (std::int32_t i = before + samples; i < rowFloats; ++i)
			row[i] = lastPixel[(i - before - samples) % channels];
	}
}

// The row arrives with its edges already filled by verticalPass. The kernel must be the one axisX
// was built with, since its vectorLength sets how many weights are read from each entry.
void CImageResampler::horizontalPass(float* row, std::int32_t, std::int32_t dw, int channels, const CLanczosKernel& kernel)
{
	float* out = columnBuffer.data();
	switch (channels)
	{
	case 1: filterRow<1>(axisX, row, dw, kernel.vectorLength, out); break;
	case 2: filterRow<2>(axisX, row, dw, kernel.vectorLength, out); break;
	case 3: filterRow<3>(axisX, row, dw, kernel.vectorLength, out); break;
	default: filterRow<4>(axisX, row, dw, kernel.vectorLength, out); break;
	}
}

// Clamped to 0..255; four at a time rounded half to even, the rest of the row half up.
void CImageResampler::convertRow(const float* values, std::uint8_t* target, std::int32_t count)
{
	std::int32_t i = 0;
#if defined(__SSE2__)
	const __m128 low = _mm_setzero_ps();
	const __m128 high = _mm_set1_ps(255.0f);
	for (; i + 4 <= count; i += 4)
	{
		const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values + i), low), high);
		alignas(16) std::int32_t words[4];
		// Rounds by the current mode, by default half to even, so 2.5 becomes 2 here but 3 in the
		// tail loop. In a row of 6 samples the last two take the tail loop.
		_mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_cvtps_epi32(v));
		for (int l = 0; l < 4; ++l)
			target[i + l] = static_cast<std::uint8_t>(words[l]);
	}
#else
	for (; i + 4 <= count; i += 4)
		for (int l = 0; l < 4; ++l)
		{
			// Clamping comes first so that the narrowing cast cannot wrap.
			const float v = values[i + l] < 0.0f ? 0.0f : (values[i + l] > 255.0f ? 255.0f : values[i + l]);
			target[i + l] = static_cast<std::uint8_t>(std::nearbyint(v));
		}
#endif
	for (; i < count; ++i)
	{
		const float v = values[i] < 0.0f ? 0.0f : (values[i] > 255.0f ? 255.0f : values[i]);
		// A clamped 255 gives floor(255.5) = 255, so the rounding cannot leave the byte range.
		target[i] = static_cast<std::uint8_t>(std::floor(v + 0.5f));
	}
}

} // namespace zem
