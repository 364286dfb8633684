/*
 * Derives a set of look attributes from three settings on the object and three entries of the
 * palette. The attribute handlers and onPaletteUpdated all end in updateStyle, which reads the
 * palette entries, has writeDerived set everything anew and then invalidates the windows. Nothing
 * is kept between runs, so it does not matter which setting changed. init has to bind the
 * references before the first run.
 */
#include "UI/CStyle.h"

#include "Core/CErrorChain.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CViewBasePlacement.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CStyle");

namespace {

// A switch entry is on when its brightness is above 0; a missing one takes the fallback.
bool switchOn(CTarget<CDynamicColor*>& entry, bool fallback)
{
	CDynamicColor* colour = entry.get();
	return colour != nullptr ? colour->getAttrDouble("brightness") > 0.0 : fallback;
}

} // namespace

CStyle::~CStyle()
{
	flatPanels.reset();
	largerPanelBorder.reset();
	meterInnerBorder.reset();
	palette.reset();
	windowSharedData.reset();
}

CErrorChain* CStyle::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	palette.bind(this, CString("ui.palette"), emptyString, nullptr, emptyString);
	palette.setRequired(true);
	palette.listenEvent(CString("dynamic-palette-updated"), CString("palette-updated"));
	// The three entries are not marked as required: a palette may lack them, and switchOn then
	// uses its fallback.
	flatPanels.bind(this, CString("ui.palette.FlatPanels"), emptyString, nullptr, emptyString);
	largerPanelBorder.bind(this, CString("ui.palette.LargerPanelBorder"), emptyString, nullptr, emptyString);
	meterInnerBorder.bind(this, CString("ui.palette.MeterInnerBorder"), emptyString, nullptr, emptyString);
	windowSharedData.bind(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
	windowSharedData.setRequired(true);
	return nullptr;
}

// Only a trigger: flatness is read from the palette entry, not from the value passed in.
CErrorChain* CStyle::attrUiFlatPanels(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateStyle(), getFullName());
}

CErrorChain* CStyle::attrUiShadows(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateStyle(), getFullName());
}

CErrorChain* CStyle::attrUiSpotlight(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateStyle(), getFullName());
}

CErrorChain* CStyle::attrUiTextures(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateStyle(), getFullName());
}

CErrorChain* CStyle::onPaletteUpdated()
{
	return ZEM_PASS_UP_OBJ(updateStyle(), getFullName());
}

CErrorChain* CStyle::updateStyle()
{
	// A missing "FlatPanels" entry counts as flat, while the two border entries count as off.
	const bool flat = switchOn(flatPanels, true);
	const bool larger = switchOn(largerPanelBorder, false);
	const bool meter = switchOn(meterInnerBorder, false);
	if (CErrorChain* error = writeDerived(flat, larger, meter))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Runs after the attributes are written, so the windows redraw with the new values. A failed
	// write returns before it.
	repaintWindows();
	return nullptr;
}

CErrorChain* CStyle::writeDerived(bool flat, bool larger, bool meter)
{
	const bool shadows = getAttrBool("ui-shadows");
	const bool spotlight = getAttrBool("ui-spotlight");
	const bool textures = getAttrBool("ui-textures");
	// With textures on this gives 0.75 for flat panels and 1 otherwise; with textures off, 0 and
	// 0.33.
	const double textureOpacity = textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33);
	struct Text
	{
		const char* name;
		const char* value;
	};
	// Held as text because entries such as "B5.5" are not plain numbers.
	const Text texts[] = {{"title-frame-spread", larger ? "0.25" : "1"}, {"title-frame-caption-border", larger ? "B4" : "B5.5"},
		{"title-frame-spread-overlays", larger ? "-1.75" : "-1"}, {"meter-inner-border", meter ? "1" : "0"},
		{"meter-inner-border-spread", meter ? "3" : "2"}, {"meter-inner-border-spread2", meter ? "5" : "4"}};
	for (const Text& text : texts)
		if (CErrorChain* error = setAttr(CString(text.name), CString(text.value), true))
			return ZEM_PASS_UP(error);
	// Both flags are stored inverted: the setting says shown, the attribute says hidden.
	if (CErrorChain* error = setAttrInt(CString("is-global-light-hidden"), spotlight ? 0 : 1, true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = setAttrInt(CString("is-shadow-hidden"), shadows ? 0 : 1, true))
		return ZEM_PASS_UP(error);
	struct Number
	{
		const char* name;
		double value;
	};
	// Flat panels drop the gradient whatever the spotlight says; otherwise the spotlight lowers it
	// from 1 to 0.66.
	const Number numbers[] = {{"overlay-gradient-opacity", flat ? 0.0 : (spotlight ? 0.66 : 1.0)},
		{"scroller-shadow-opacity", shadows ? 0.33 : 0.0}, {"overlay-texture-opacity", textureOpacity},
		{"overlay-texture-opacity-bg", textures ? 1.0 : 0.0}};
	for (const Number& number : numbers)
		if (CErrorChain* error = setAttrDouble(CString(number.name), number.value, true))
			return ZEM_PASS_UP(error);
	// Either switch selects "Panel", but the gradient colour below follows textures alone.
	const char* panel = textures || flat ? "Panel" : "RealisticPanel";
	if (CErrorChain* error = setAttr(CString("panel-color"), CString(panel), true))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(setAttr(CString("panel-gradient-color"), CString(textures ? "PanelGradient" : "RealisticPanelGradient"), true));
}

void CStyle::repaintWindows()
{
	CWindowSharedData* shared = windowSharedData.get();
	if (shared == nullptr)
		return;
	for (int i = 0; i < shared->windowCount(); ++i)
	{
		CWindowRenderer* window = shared->getWindow(i);
		// The view to invalidate is the renderer's parent. A null window, or a parent of another
		// type, is passed over.
		auto* root = window != nullptr ? dynamic_cast<CViewBasePlacement*>(window->getParent()) : nullptr;
		if (root != nullptr)
			root->invalidate();
	}
}

} // namespace zem
