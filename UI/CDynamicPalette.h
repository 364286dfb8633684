#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CColor.h"

namespace zem {

// The colours of a window tree by name (object "ui.palette"). This holds named colours and a
// fallback; the themed palette with gradients replaces the colour store. Main thread.
class CDynamicPalette : public CObject
{
public:
	CDynamicPalette();
	~CDynamicPalette() override;

	// The colour of the name at the gradient phase (0..1); null when the palette lacks it.
	const CColor* findColor(const CString& name, double phase) const;
	// Builds the perceptual ramp of the colour under the name (replacing one of that name).
	CColor* setColor(const CString& name, int red, int green, int blue, double opacity);
	// Black to the colour in equal steps, opacity 1.
	CColor* setLinearColor(const CString& name, int red, int green, int blue);
	// Raises "dynamic-palette-updated" to the listeners.
	[[nodiscard]] CErrorChain* notifyUpdated();

	CColor fallbackColor;

private:
	CColor* colorEntry(const CString& name);

	CTreeMap<CString, CColor*> m_colors;
};

} // namespace zem
