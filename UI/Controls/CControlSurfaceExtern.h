#pragma once

#include "Core/CArray.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CUIParam;

// Control surface parts, from the view up: outside interfaces, data, references,
// input and drawing; the control surface itself is the last.
//
// This first part is what other views ask of the surface (the response graph, value
// controllers). The defaults describe a surface without points: every element selected, no
// colorized bands, no current-band arbitration. Main thread.
class CControlSurfaceExtern : public CView
{
public:
	// Whether the element of the UI parameter is selected on the surface: scale drags of a value
	// controller bound to the surface skip the others. Every element counts as selected until the
	// surface keeps a selection. Main thread.
	virtual bool isSelectedParamElement(CUIParam* /*uiParam*/, std::int32_t /*element*/) { return true; }
	// The surface's "colorized-bands-enable": each band gets its own hue and a fill. Main thread.
	virtual bool isColorizedBandsEnabled() { return false; }
	// Hue (0..1) of the band's point on the current layer; 0 for a band out of range. Main thread.
	virtual double getBandColorValue(std::int32_t /*band*/) { return 0.0; }
	// Lets the surface decide which bands the graph shows as current: true when it replaced
	// currentSet (the old one moved into previousSet), false when nothing changed. Main thread.
	virtual bool updateCurrentGraphs(std::int32_t /*index*/, CArray<int>& /*currentSet*/, CArray<int>& /*previousSet*/)
	{
		return false;
	}
	// The graph rebuilt its curves: the surface samples them again. Main thread.
	[[nodiscard]] virtual CErrorChain* onGraphUpdated() { return nullptr; }
};

} // namespace zem
