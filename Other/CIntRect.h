#pragma once

#include <cstdint>

namespace zem {

// Integer rectangle of the raster code, in pixels of the bitmap or window concerned.
struct CIntRect
{
	std::int32_t x = 0;
	std::int32_t y = 0;
	std::int32_t width = 0;
	std::int32_t height = 0;

	bool isEmpty() const { return width <= 0 || height <= 0; }
	std::int32_t right() const { return x + width; }
	std::int32_t bottom() const { return y + height; }
	bool operator==(const CIntRect&) const = default;

	// Empty (all zero) when the two do not overlap.
	CIntRect intersect(const CIntRect& other) const
	{
		const std::int32_t x0 = x > other.x ? x : other.x;
		const std::int32_t y0 = y > other.y ? y : other.y;
		const std::int32_t x1 = right() < other.right() ? right() : other.right();
		const std::int32_t y1 = bottom() < other.bottom() ? bottom() : other.bottom();
		if (x1 <= x0 || y1 <= y0)
			return {};
		return {x0, y0, x1 - x0, y1 - y0};
	}
};

} // namespace zem
