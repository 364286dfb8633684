#pragma once

namespace zem {

// One accumulator of a drag, fed by the pointer movement (window pixels times the factors).
// Owners move several things with one drag through several records.
struct CDragRecord
{
	// Movement of the last update, after factors and limits.
	double stepX = 0.0;
	double stepY = 0.0;
	double factorX = 1.0;
	double factorY = 1.0;
	// Sum of the steps, kept inside the limits.
	double posX = 0.0;
	double posY = 0.0;
	// Sum of the movements before limits and locks.
	double sumX = 0.0;
	double sumY = 0.0;
	// As the sums, but held at lockRawX / lockRawY while the axis is locked.
	double rawX = 0.0;
	double rawY = 0.0;
	double lockPosX = 0.0;
	double lockPosY = 0.0;
	double lockRawX = 0.0;
	double lockRawY = 0.0;
};

} // namespace zem
