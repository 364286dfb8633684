#pragma once

#include <algorithm>

namespace zem {

// A rectangle of window pixels that grows to cover every rectangle added to it, for the paints
// a window owes; empty until the first non-empty rectangle.
struct CPixelArea
{
	int left = 0;
	int top = 0;
	int right = 0;
	int bottom = 0;

	bool isEmpty() const { return right <= left || bottom <= top; }
	int width() const { return right - left; }
	int height() const { return bottom - top; }
	void clear() { left = top = right = bottom = 0; }

	void add(int x, int y, int addedWidth, int addedHeight)
	{
		if (addedWidth <= 0 || addedHeight <= 0)
			return;
		if (isEmpty())
		{
			left = x;
			top = y;
			right = x + addedWidth;
			bottom = y + addedHeight;
			return;
		}
		left = std::min(left, x);
		top = std::min(top, y);
		right = std::max(right, x + addedWidth);
		bottom = std::max(bottom, y + addedHeight);
	}
};

} // namespace zem
