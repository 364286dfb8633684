#pragma once

namespace zem {

// A rectangle of the display in screen points (top-left origin): the bounds of a monitor.
struct CPointerRect
{
	// How close to an edge a dragged pointer may come before it jumps to the other side.
	static constexpr double kWrapMargin = 70.0;

	double x = 0.0;
	double y = 0.0;
	double width = 0.0;
	double height = 0.0;

	bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }

	// Where a pointer at (px, py) goes for endless dragging: within the margin of an edge it
	// jumps to the margin inside the opposite edge (by the width or height less two margins),
	// each axis on its own. A jump up from the bottom that would land in the top margin is not
	// made. False when the pointer stays.
	bool wrapAround(double px, double py, double& outX, double& outY) const
	{
		const double m = kWrapMargin;
		outX = px;
		if (px > x + width - m)
			outX = px - width + 2 * m;
		if (outX < x + m)
			outX = outX + width - 2 * m;
		outY = py;
		if (py > y + height - m)
		{
			const double jumped = py - height + 2 * m;
			if (jumped >= y + m)
				outY = jumped;
		}
		else if (py < y + m)
			outY = py + height - 2 * m;
		return outX != px || outY != py;
	}
};

} // namespace zem
