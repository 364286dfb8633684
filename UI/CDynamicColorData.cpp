/*
 * Computes and stores the colour ramps of one palette colour. update() compares the new values
 * with those the ramps were built from and calls rebuildGradient() only on a difference, so a
 * record read back from the cache with matching values keeps its ramps. write() and read() must
 * handle the same fields in the same order; read() fills a temporary record and swaps it in at the
 * end.
 */
#include "UI/CDynamicColorData.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CZemMemAllocator.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynamicColorData");

namespace {

CColor* newColor()
{
	CColor* colour = zemNew<CColor>();
	colour->opacity = 1.0;
	return colour;
}

bool sameDouble(double stored, double value)
{
	// The tolerance grows with the size of the numbers, about one rounding step of a double. Two
	// zeros are equal (0 <= 0), but 0 and 1e-20 are not. A NaN equals nothing, not even itself, so
	// it would force a rebuild each time.
	return std::fabs(stored - value) <= (std::fabs(value) + std::fabs(stored)) * 2.2204461e-16;
}

// Nearest integer, halves away from zero.
int nearest(double x)
{
	return static_cast<int>(std::lround(x));
}

int blend(int from, int to, double t)
{
	// For example, halfway from 0 to 255 is 127.5, which becomes 128.
	return nearest(from + (to - from) * t);
}

// A colour never computed has no ramp; it is stored as the dark grey the palette shows for it.
CErrorChain* writeColor(const CColor& colour, COutputStream& stream)
{
	if (colour.ramp != nullptr)
		return colour.write(stream);
	// The stored form has no mark for this case, so the bytes must have the layout that
	// CColor::read() expects: the opacity, then three planes of kRampEntries bytes.
	if (CErrorChain* error = stream.write(&colour.opacity, 8))
		return error;
	std::uint8_t planes[3 * CColor::kRampEntries];
	std::memset(planes, 0x40, sizeof planes);
	return stream.write(planes, sizeof planes);
}

} // namespace

CDynamicColorData::CDynamicColorData(int gradientSize, bool hasHover)
{
	for (int i = 0; i < gradientSize; ++i)
		gradient.addOwned(newColor());
	if (hasHover)
		hoverColor = newColor();
}

CDynamicColorData::~CDynamicColorData()
{
	// The gradient list owns its colours, but the hover colour is a plain pointer and has to be
	// deleted separately.
	gradient.clear();
	zemDelete(hoverColor);
}

void CDynamicColorData::toneBytes(std::int32_t value, int& red, int& green, int& blue)
{
	if (value == kUnsetTone)
	{
		red = green = blue = 255;
		return;
	}
	red = (value >> 16) & 0xFF;
	green = (value >> 8) & 0xFF;
	blue = value & 0xFF;
}

bool CDynamicColorData::update(std::int32_t newTone, std::int32_t newTone2, std::int32_t newTone3,
	double newBrightness, double newContrast, double newOpacity, double newHoverBrightness)
{
	// A new record holds -1 for brightness, contrast and opacity, so a first update with values in
	// the usual positive range gets past this test and builds the ramps.
	if (sameDouble(brightness, newBrightness) && sameDouble(contrast, newContrast) &&
		sameDouble(hoverBrightness, newHoverBrightness) && sameDouble(opacity, newOpacity) && tone == newTone &&
		tone2 == newTone2 && tone3 == newTone3)
		return false;
	brightness = newBrightness;
	contrast = newContrast;
	hoverBrightness = newHoverBrightness;
	opacity = newOpacity;
	tone = newTone;
	tone2 = newTone2;
	tone3 = newTone3;
	rebuildGradient();
	return true;
}

void CDynamicColorData::rebuildGradient()
{
	int r1, g1, b1, r2, g2, b2, r3, g3, b3;
	// An unset tone2 comes out as white here, so without it a gradient of several entries runs
	// towards white.
	toneBytes(tone, r1, g1, b1);
	toneBytes(tone2, r2, g2, b2);
	toneBytes(tone3, r3, g3, b3);
	const int n = gradient.count();
	if (n == 1)
		gradient[0]->buildRamp(r1, g1, b1, contrast, opacity, brightness);
	else if (n >= 2)
	{
		// Needs at least two entries: with one, this would divide by zero, hence the separate case
		// above.
		const double step = 1.0 / (n - 1);
		for (int k = 0; k < n; ++k)
		{
			// Position of the entry from 0 to 1; five entries give 0, 0.25, 0.5, 0.75 and 1. With
			// a third tone, entry 1 lies halfway between the first two tones, entry 2 is exactly
			// the second, entry 3 lies halfway to the third and entry 4 is the third. Without it,
			// the same positions run straight from the first tone to the second.
			const double v = k * step;
			if (tone3 == kUnsetTone)
				gradient[k]->buildRamp(
					blend(r1, r2, v), blend(g1, g2, v), blend(b1, b2, v), contrast, opacity, brightness);
			else if (v < 0.5)
				gradient[k]->buildRamp(blend(r1, r2, 2.0 * v), blend(g1, g2, 2.0 * v), blend(b1, b2, 2.0 * v),
					contrast, opacity, brightness);
			else
			{
				const double t = 2.0 * (v - 0.5);
				gradient[k]->buildRamp(
					blend(r2, r3, t), blend(g2, g3, t), blend(b2, b3, t), contrast, opacity, brightness);
			}
		}
	}
	// The hover ramp always starts from the base tone.
	if (hoverColor != nullptr)
		hoverColor->buildRamp(r1, g1, b1, contrast, opacity, brightness + hoverBrightness);
}

CErrorChain* CDynamicColorData::write(COutputStream& stream) const
{
	// After the first failure the remaining writes are skipped and that error is returned. The
	// flag byte follows the gradient colours and tells read() whether a hover colour comes next.
	const std::int32_t n = gradient.count();
	const std::uint8_t flag = hoverColor != nullptr ? 1 : 0;
	CErrorChain* error = stream.write(&brightness, 8);
	if (error == nullptr)
		error = stream.write(&contrast, 8);
	if (error == nullptr)
		error = stream.write(&hoverBrightness, 8);
	if (error == nullptr)
		error = stream.write(&opacity, 8);
	if (error == nullptr)
		error = stream.write(&tone, 4);
	if (error == nullptr)
		error = stream.write(&tone2, 4);
	if (error == nullptr)
		error = stream.write(&tone3, 4);
	if (error == nullptr)
		error = stream.write(&n, 4);
	for (int i = 0; error == nullptr && i < n; ++i)
		error = writeColor(*gradient[i], stream);
	if (error == nullptr)
		error = stream.write(&flag, 1);
	if (error == nullptr && hoverColor != nullptr)
		error = writeColor(*hoverColor, stream);
	return ZEM_PASS_UP(error);
}

CErrorChain* CDynamicColorData::read(CInputStream& stream)
{
	// Read into a fresh record: the stored one changes only once everything arrived.
	CDynamicColorData fresh(0, false);
	std::int32_t n = 0;
	CErrorChain* error = stream.read(&fresh.brightness, 8);
	if (error == nullptr)
		error = stream.read(&fresh.contrast, 8);
	if (error == nullptr)
		error = stream.read(&fresh.hoverBrightness, 8);
	if (error == nullptr)
		error = stream.read(&fresh.opacity, 8);
	if (error == nullptr)
		error = stream.read(&fresh.tone, 4);
	if (error == nullptr)
		error = stream.read(&fresh.tone2, 4);
	if (error == nullptr)
		error = stream.read(&fresh.tone3, 4);
	if (error == nullptr)
		error = stream.read(&n, 4);
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	// The count comes from disk: refuse one the data cannot hold before allocating for it.
	std::int64_t left = 0;
	const bool knowsLeft = stream.bytesLeft(&left);
	// The product is taken in 64 bits so that a huge count cannot wrap to a small one. The added 1
	// is the hover flag, which is there even when the count is 0.
	if (n < 0 || (knowsLeft && static_cast<std::int64_t>(n) * CColor::kStreamBytes + 1 > left))
		return ZEM_ERROR(nullptr, "@zemstr_CDynamicColorData_read_BadCount Invalid gradient entry count %1.",
			CString::fromInt(n));
	// Without a known size, colours are added one read at a time, so a false count only
	// costs what the data actually holds.
	for (int i = 0; i < n; ++i)
	{
		// The list owns the colour before it is read, so a failed read frees it together with the
		// temporary record.
		CColor* colour = fresh.gradient.addOwned(newColor());
		if (CErrorChain* failed = colour->read(stream))
			return ZEM_PASS_UP(failed);
	}
	std::uint8_t flag = 0;
	if (CErrorChain* failed = stream.read(&flag, 1))
		return ZEM_PASS_UP(failed);
	if (flag != 0)
	{
		fresh.hoverColor = newColor();
		if (CErrorChain* failed = fresh.hoverColor->read(stream))
			return ZEM_PASS_UP(failed);
	}
	// The temporary record now holds the old colours and deletes them on return, so pointers to
	// colours of this record taken before the call are no longer valid.
	swapWith(fresh);
	return nullptr;
}

// Has to cover every data member: one left out would keep its old value after a successful read().
void CDynamicColorData::swapWith(CDynamicColorData& other)
{
	std::swap(brightness, other.brightness);
	std::swap(contrast, other.contrast);
	std::swap(hoverBrightness, other.hoverBrightness);
	std::swap(opacity, other.opacity);
	std::swap(tone, other.tone);
	std::swap(tone2, other.tone2);
	std::swap(tone3, other.tone3);
	std::swap(gradient, other.gradient);
	std::swap(hoverColor, other.hoverColor);
}

} // namespace zem
