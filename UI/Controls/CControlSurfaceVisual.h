#pragma once

#include "UI/Controls/CControlSurfaceEvents.h"

namespace zem {

// The surface's drawing. For now it keeps the plot rectangle the points are placed in (the whole
// view); the display list of points, segments and readouts comes with its own work. Main thread.
class CControlSurfaceVisual : public CControlSurfaceEvents
{
public:
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;

	double getPlotX() const { return plotX; }
	double getPlotY() const { return plotY; }
	double getPlotWidth() const { return plotWidth; }
	double getPlotHeight() const { return plotHeight; }
};

} // namespace zem
