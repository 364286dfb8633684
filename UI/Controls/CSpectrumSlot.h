#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CSpectrum;

// One slot of the spectrum container: what its views should show and the views made for it.
// The views belong to the object tree (children of the container); the slot only points to them.
// Main thread.
struct CSpectrumSlot
{
	std::int32_t colorIndex = 0;
	double gainShift = 0.0;
	// Empty: the template's group selector.
	CString groupSelector;
	bool enabled = false;
	bool filled = false;
	bool imported = false;
	bool isStatic = false;
	bool visible = true;
	CSpectrum* view = nullptr;
	CSpectrum* secondaryView = nullptr;
	// The export slot the views were built for; a different exportSlot rebuilds them.
	std::int32_t appliedSlot = 0;
	// 0-based export slot an import slot shows; -1 for the live, underlay and static slots.
	std::int32_t exportSlot = -1;
	// Stream of the secondary view; empty: no secondary view.
	CString secondaryVizName;
};

} // namespace zem
