/*
 * Renders antialiased disc masks, reads and writes them, and keeps a process-wide map of brushes
 * by exact diameter. A cache request goes from getCachedBrush to build, which calls renderDisc
 * once per sub-pixel phase and then moves the finished atlas into the brush. One lock guards the
 * map, its lookups and its builds; releasing the map ends the life of the pointers handed out.
 */
#include "Other/CBrush.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CPixelBlend.h"

#include <cmath>
#include <cstring>
#include <mutex>

ZEM_ERROR_SOURCE("Other/CBrush");

namespace zem {

namespace {

// Overlap of the pixel span [a, a + 1] with [-h, h].
double overlap(double a, double h)
{
	// With a = 1 and h = 1.25 the result is 1.25 - 1 = 0.25; a span outside the chord would come
	// out negative and gives 0.
	const double low = a > -h ? a : -h;
	const double high = a + 1.0 < h ? a + 1.0 : h;
	return high > low ? high - low : 0.0;
}

} // namespace

void CBrush::renderDisc(int size, std::uint8_t* out, int stride, double diameterValue, double centerX, double centerY)
{
	const double radius = diameterValue / 2;
	const double r2 = radius * radius;
	// One slot per column, so size must not exceed kMaxMaskSize + 1.
	double accumulator[kMaxMaskSize + 1];
	for (int i = 0; i < size; ++i)
	{
		for (int k = 0; k < size; ++k)
			accumulator[k] = 0.0;
		for (int j = 0; j < kSampleLines; ++j)
		{
			// Each line runs through the middle of its fortieth of the pixel row, from 0.0125 to
			// 0.9875. Skipping lines that miss the disc also keeps the square root's argument
			// positive.
			const double y = i - centerY + (0.0125 + 0.025 * j);
			if (y * y >= r2)
				continue;
			const double h = std::sqrt(r2 - y * y);
			for (int k = 0; k < size; ++k)
				accumulator[k] += overlap(k - centerX, h);
		}
		// A fully covered pixel collects 40 lines of overlap 1, and 40 * 6.375 = 255.
		for (int k = 0; k < size; ++k)
			out[i * stride + k] = static_cast<std::uint8_t>(roundHalfAway(accumulator[k] * 6.375));
	}
}

void CBrush::build(int bits, double diameterValue)
{
	externalMask = nullptr;
	diameter = diameterValue;
	subpixelBits = bits;
	// The extra pixel leaves room for the phase shift, which stays below 1. Diameter 3 with 4 bits
	// gives 4-pixel masks, rows of 64 bytes and an atlas of 4096. Above diameter 15 the disc is
	// held at radius 7.5, while the diameter field keeps the requested value.
	const int n = static_cast<int>(std::ceil(1.0 + diameterValue));
	maskSize = n < kMaxMaskSize ? n : kMaxMaskSize;
	const double radius = n <= kMaxMaskSize ? diameterValue / 2 : 7.5;
	const int d = 1 << bits;
	const int rowLength = d * maskSize;
	// A fresh block: a brush being rebuilt may be read until its new masks are complete.
	CBuffer<std::uint8_t> atlas;
	atlas.reset(rowLength * rowLength);
	for (int sy = 0; sy < d; ++sy)
		for (int sx = 0; sx < d; ++sx)
			renderDisc(maskSize, atlas.data() + sy * maskSize * rowLength + sx * maskSize, rowLength, 2 * radius,
				radius + static_cast<double>(sx) / d, radius + static_cast<double>(sy) / d);
	// Measured from the middle of the first pixel, not its corner, to the disc's centre at phase
	// 0.
	centerOffset = radius - 0.5;
	maskData = std::move(atlas);
}

void CBrush::clear()
{
	maskData.reset(0);
	centerOffset = 0.0;
	externalMask = nullptr;
	diameter = 0.0;
	maskSize = 0;
	subpixelBits = 0;
}

CErrorChain* CBrush::read(CInputStream& stream)
{
	clear();
	std::uint8_t fields[24];
	if (CErrorChain* error = stream.read(fields, sizeof fields))
		return ZEM_PASS_UP(error);
	double offset, size;
	std::int32_t newMaskSize, newBits;
	std::memcpy(&offset, fields, 8);
	std::memcpy(&size, fields + 8, 8);
	std::memcpy(&newMaskSize, fields + 16, 4);
	std::memcpy(&newBits, fields + 20, 4);

	const std::uint8_t* direct = nullptr;
	std::int32_t count = 0;
	CBuffer<std::uint8_t> own;
	if (CErrorChain* error = stream.readBufferOrInPlace(own, &direct, &count))
		return ZEM_PASS_UP(error);
	const bool sizesFit = newMaskSize >= 1 && newMaskSize <= kMaxMaskSize && newBits >= 0 && newBits <= kMaxSubpixelBits;
	// The sizes are checked first, so the shift cannot overflow: the largest atlas is 16 * 16 << 8
	// = 65536 bytes. The members are set only after this test.
	if (!sizesFit || count != (newMaskSize * newMaskSize << (2 * newBits)) || !std::isfinite(size) || !std::isfinite(offset))
		return ZEM_ERROR(nullptr, "@zemstr_CBrush_read_BadMask Invalid brush mask (size %1, sub-pixel bits %2, %3 bytes).",
			CString::fromInt(newMaskSize), CString::fromInt(newBits), CString::fromInt(count));

	centerOffset = offset;
	diameter = size;
	maskSize = newMaskSize;
	subpixelBits = newBits;
	externalMask = direct;
	if (direct == nullptr)
		maskData = std::move(own);
	return nullptr;
}

CErrorChain* CBrush::write(COutputStream& stream) const
{
	if (CErrorChain* error = stream.write(&centerOffset, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&diameter, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&maskSize, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&subpixelBits, 4))
		return ZEM_PASS_UP(error);
	if (externalMask == nullptr)
		return ZEM_PASS_UP(stream.writeBuffer(maskData));
	// A brush lent its atlas by a resource writes those bytes.
	CBuffer<std::uint8_t> copy;
	copy.reset(atlasBytes());
	std::memcpy(copy.data(), externalMask, static_cast<std::size_t>(copy.size()));
	return ZEM_PASS_UP(stream.writeBuffer(copy));
}

namespace {

// One lock for lookups and builds; brushes once built never change or move (tree nodes stay
// put). The lock is never destroyed: the unload sequence may release the cache after this
// file's static objects are gone.
union CNeverDestroyedLock
{
	// A union does not destroy its members by itself, so the empty destructor leaves the mutex
	// usable.
	constexpr CNeverDestroyedLock() : mutex() {}
	~CNeverDestroyedLock() {}
	std::recursive_mutex mutex;
};
constinit CNeverDestroyedLock brushCacheLock;
constinit CTreeMap<double, CBrush>* brushCache = nullptr;
std::recursive_mutex& brushCacheMutex = brushCacheLock.mutex;

// A process that never runs the unload sequence (a tool, the tests) frees the brushes with its
// static objects; the pool outlives them.
struct CBrushCacheAtExit
{
	~CBrushCacheAtExit() { releaseBrushCache(); }
};
CBrushCacheAtExit brushCacheAtExit;

} // namespace

const CBrush* getCachedBrush(double diameter)
{
	// The negated comparison also catches NaN, which as a key would break the tree's ordering.
	if (!(diameter >= 0.0) || !std::isfinite(diameter))
		diameter = 0.0;
	std::lock_guard<std::recursive_mutex> lock(brushCacheMutex);
	if (brushCache == nullptr)
		brushCache = zemNew<CTreeMap<double, CBrush>>();
	if (CBrush* brush = brushCache->findValue(diameter))
		return brush;
	// Built inside its tree node with the lock held, so another thread asking for this diameter
	// waits instead of meeting a half-built atlas.
	CBrush& brush = brushCache->findOrInsert(diameter)->value;
	brush.build(CBrush::kCacheSubpixelBits, diameter);
	return &brush;
}

void releaseBrushCache()
{
	std::lock_guard<std::recursive_mutex> lock(brushCacheMutex);
	zemDelete(brushCache);
	// A later request then makes a new map, and a second release does not meet the freed one.
	brushCache = nullptr;
}

int cachedBrushCount()
{
	std::lock_guard<std::recursive_mutex> lock(brushCacheMutex);
	return brushCache != nullptr ? brushCache->count() : 0;
}

} // namespace zem
