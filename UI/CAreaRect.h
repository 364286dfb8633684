#pragma once

namespace zem {

// A rectangle in device pixels, in doubles; empty when its width or height is below 1e-5.
struct CAreaRect
{
	double x = 0.0;
	double y = 0.0;
	double width = 0.0;
	double height = 0.0;

	bool isEmpty() const { return width < 1e-5 || height < 1e-5; }
};

} // namespace zem
