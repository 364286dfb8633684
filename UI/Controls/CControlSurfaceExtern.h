#pragma once

#include "Core/CArray.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CUIParam;

// Control surface parts, from the view up: outside interfaces, data, configuration and points,
// input, drawing; the control surface itself is the last.
//
// This first part is all that other views ask of the surface (the response graph, value
// controllers); they hold a CTarget<CControlSurfaceExtern*> to it. Main thread.
class CControlSurfaceExtern : public CView
{
public:
	// Whether the element of the UI parameter is selected on the surface: scale drags of a value
	// controller bound to the surface skip the others.
	virtual bool isSelectedParamElement(CUIParam* uiParam, std::int32_t element) = 0;
	// The surface's "colorized-bands-enable": each band gets its own hue and a fill.
	virtual bool isColorizedBandsEnabled() = 0;
	// Hue (0..1) of the band's point on the current layer; 0 for a band out of range.
	virtual double getBandColorValue(std::int32_t band) = 0;
	// Lets the surface decide which bands the graph shows as current: true when it replaced
	// currentSet (the old one moved into previousSet), false when nothing changed.
	virtual bool updateCurrentGraphs(std::int32_t index, CArray<int>& currentSet, CArray<int>& previousSet) = 0;
	// The graph rebuilt its curves: the surface samples them again.
	[[nodiscard]] virtual CErrorChain* onGraphUpdated() = 0;
};

} // namespace zem
