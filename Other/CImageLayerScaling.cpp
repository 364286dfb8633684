// Scaled copies of raw layers: geometry, resampling and the shared list of copies.
#include "Other/CImageLayer.h"

#include "Core/CLogWriter.h"
#include "Core/CUnfairLock.h"
#include "Core/CUnfairLockGuard.h"
#include "Other/CImageResampler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

CUnfairLock imageLayerLock;

// Size of a copy along one axis, before the limits: floor'ed offset, grid shift, start and
// the rounding excess that the align mode may add to the start.
struct CAxisGeometry
{
	double offset;
	double size;
	double start;
};

// With size 10, offset 3, r 0.5 and step 2 the offset becomes 1, the shift -1 and the covered
// length 11. That is 5.5 destination pixels, so the size is 6 and the start -0.5. The excess of
// 0.5 moves the start to 0 in mode 1 and to 0.5 in mode 2.
CAxisGeometry axisGeometry(std::int32_t size, std::int32_t offset, double r, double step, int alignMode)
{
	CAxisGeometry axis;
	axis.offset = std::floor(offset * r);
	const double shift = axis.offset * step - offset;
	const double covered = size - shift;
	// Cutting to 1/128 pixel before rounding up keeps floating-point noise from adding a pixel:
	// 5.000001 stays 5 instead of becoming 6.
	axis.size = std::ceil(std::trunc(covered * 128.0 * r) / 128.0);
	axis.start = shift + step / 2.0 - 0.5;
	const double excess = axis.size - covered * r;
	if (alignMode == 1)
		axis.start += step * excess / 2.0;
	else if (alignMode == 2)
		axis.start += step * excess;
	return axis;
}

bool fitsRecord(double value)
{
	return value >= -CImageLayer::kMaxScaledSize && value <= CImageLayer::kMaxScaledSize;
}

} // namespace

CUnfairLock& CImageLayer::layerLock()
{
	return imageLayerLock;
}

bool CImageLayer::computeScaledGeometry(double displayScale, CScaledGeometry& geometry) const
{
	const double bytes = static_cast<double>(width) * height * bytesPerPixel;
	// At the layer's own scale nothing is resampled, so only the byte limit applies.
	// makeScaledCopy tests the same equality and then encodes the source directly.
	if (displayScale == scale)
	{
		geometry = {width, height, offsetX, offsetY, 0.0, 0.0, 1.0};
		return bytes <= static_cast<double>(kMaxScaledBytes);
	}
	geometry = {0, 0, 0, 0, 0.0, 0.0, 1.0};
	const double r = displayScale * invScale;
	const double step = 1.0 / r;
	// The comparisons are written so that a NaN fails them.
	if (!std::isfinite(r) || !(r > 0.0) || !(step <= kMaxShrinkStep))
		return false;
	// Two bits for each axis, horizontal lowest: alignFlags 9 means mode 1 across and mode 2 down.
	const CAxisGeometry x = axisGeometry(width, offsetX, r, step, alignFlags & 3);
	const CAxisGeometry y = axisGeometry(height, offsetY, r, step, (alignFlags >> 2) & 3);
	// The limits are tested on doubles, before the casts below, because converting a double beyond
	// the int32 range is undefined.
	if (!(x.size <= kMaxScaledSize) || !(y.size <= kMaxScaledSize) || !fitsRecord(x.offset) || !fitsRecord(y.offset)
		|| x.size * y.size * bytesPerPixel > static_cast<double>(kMaxScaledBytes))
		return false;
	geometry.width = static_cast<std::int32_t>(x.size);
	geometry.height = static_cast<std::int32_t>(y.size);
	geometry.offsetX = static_cast<std::int32_t>(x.offset);
	geometry.offsetY = static_cast<std::int32_t>(y.offset);
	geometry.startX = x.start;
	geometry.startY = y.start;
	geometry.step = step;
	return true;
}

CImageLayer* CImageLayer::findScaledCopy(double displayScale) const
{
	// The exact comparison works because a copy stores the very displayScale it was requested
	// with. The caller holds the layer lock.
	for (CImageLayer* copy : scaledCopies)
		if (copy->scale == displayScale)
			return copy;
	return nullptr;
}

CImageLayer* CImageLayer::getScaledLayer(double displayScale)
{
	if (isEncoded)
		return this;
	CImageResampler* context;
	{
		// The lookup and the pop share one locked block, which ends before the slow resampling
		// starts.
		CUnfairLockGuard guard(imageLayerLock);
		if (CImageLayer* existing = findScaledCopy(displayScale))
			return existing;
		context = CImageResampler::popPooled();
	}
	CScaledGeometry geometry;
	CImageLayer* copy = nullptr;
	if (computeScaledGeometry(displayScale, geometry))
		copy = makeScaledCopy(displayScale, geometry, *context);

	// The lock is taken again for the rest of the function. The context goes back first, so that
	// both the refusal and the success paths return it.
	CUnfairLockGuard guard(imageLayerLock);
	CImageResampler::pushPooled(context);
	if (copy == nullptr)
	{
		// exchange gives the previous value, so just one thread logs. The refusal itself is not
		// cached: the geometry is computed again at the next call.
		if (!copyRefusalLogged.exchange(true))
		{
			char line[160];
			std::snprintf(line, sizeof line, "Scaled image layer too large (%g x %g)",
				std::ceil(width * displayScale * invScale), std::ceil(height * displayScale * invScale));
			writeLog(line);
		}
		return nullptr;
	}
	if (CImageLayer* existing = findScaledCopy(displayScale))
	{
		// Another thread made the same copy meanwhile: everyone gets the first one.
		zemDelete(copy);
		return existing;
	}
	scaledCopies.add(copy);
	return copy;
}

CImageLayer* CImageLayer::makeScaledCopy(double displayScale, const CScaledGeometry& geometry, CImageResampler& context)
{
	CImageLayer* copy = zemNew<CImageLayer>();
	const std::uint8_t* source = pixelData();
	const int sourceBits = bytesPerPixel * 8;
	const int levelBits = bytesPerPixel == 4 ? 32 : sourceBits;
	copy->colorSlot = colorSlot;
	copy->alignFlags = alignFlags;
	copy->bytesPerPixel = bytesPerPixel;
	copy->setScale(displayScale);
	copy->width = geometry.width;
	copy->height = geometry.height;
	copy->offsetX = geometry.offsetX;
	copy->offsetY = geometry.offsetY;
	if (displayScale == scale)
	{
		copy->sampleLevel = sampleLevel >= 0 ? sampleLevel : deriveSampleLevel(source, levelBits, width, height);
		copy->encodePixels(source, sourceBits);
		return copy;
	}
	CBuffer<std::uint8_t> resampled;
	// The product fits in an int, because computeScaledGeometry has already held it to
	// kMaxScaledBytes.
	resampled.reset(geometry.width * geometry.height * bytesPerPixel);
	CImageResamplerParams params;
	// The negative ratio makes the resampler take the start as given. axisGeometry has already
	// added step / 2 - 0.5, and a positive ratio would add it a second time.
	params.ratioX = params.ratioY = -geometry.step;
	params.startX = geometry.startX;
	params.startY = geometry.startY;
	// An empty copy skips the call, as resize refuses empty destinations. If resize returns 0 the
	// buffer is unwritten, so it is zeroed before it is encoded.
	if (geometry.width > 0 && geometry.height > 0
		&& context.resize(source, width, height, resampled.data(), geometry.width, geometry.height, bytesPerPixel, &params) == 0)
		std::memset(resampled.data(), 0, static_cast<std::size_t>(resampled.size()));
	// A negative level is derived from the resampled pixels, which are the ones the copy will
	// hold.
	copy->sampleLevel = sampleLevel >= 0 ? sampleLevel
										 : deriveSampleLevel(resampled.data(), levelBits, geometry.width, geometry.height);
	copy->encodePixels(resampled.data(), sourceBits);
	return copy;
}

} // namespace zem
