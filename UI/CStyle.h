#pragma once

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CWindowSharedData.h"

namespace zem {

// The editor's global look ("ui.style", tag "ui:style"): turns the shadow, spotlight and
// texture settings and the palette's switch entries into derived attributes on itself, which
// views take through live references, then repaints every open window. Main thread.
class CStyle : public CObject
{
public:
	~CStyle() override;

	// Binds the references; the first derivation runs from the deferred attribute handlers.
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] virtual CErrorChain* attrUiFlatPanels(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrUiShadows(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrUiSpotlight(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrUiTextures(CAttrValue& value);
	// The palette's "dynamic-palette-updated".
	[[nodiscard]] virtual CErrorChain* onPaletteUpdated();

	// Writes all derived attributes from the six switches, then repaints the open windows.
	[[nodiscard]] CErrorChain* updateStyle();

	CTarget<CDynamicColor*> flatPanels;
	CTarget<CDynamicColor*> largerPanelBorder;
	CTarget<CDynamicColor*> meterInnerBorder;
	CTarget<CDynamicPalette*> palette;
	CTarget<CWindowSharedData*> windowSharedData;

private:
	[[nodiscard]] CErrorChain* writeDerived(bool flat, bool larger, bool meter);
	void repaintWindows();
};

} // namespace zem
