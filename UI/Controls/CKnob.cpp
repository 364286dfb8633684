/*
 * Draws a rotary control from image frames and turns mouse input into edits of one element of a UI
 * parameter. Edits go out through the controller, and onUIParamChange reads the parameter back
 * into the drawn value. Layout converts the relative centre and radii to pixels and picks one of
 * three image layouts; prepareDraw then collects layers, which draw paints in the order they were
 * added. A press goes through beginDrag, moves are followed while dragMode is not 0, and endDrag
 * closes the edit. Hover state drives both a timed glow and a child view with labels.
 */
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CColorSlotTable.h"
#include "UI/CColorSwatch.h"
#include "UI/ColorArithmetic.h"
#include "UI/CDynamicPalette.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewBaseState.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CKnob");

namespace {

// One turn in radians: the radial mapping works in turns.
constexpr double kTurn = 6.283185307179586;
// A shown value is refreshed only past this relative change.
constexpr double kShownValueTolerance = 2.2204461e-16;

// A missing entry reads as false, so an event needs to carry only the flags that are set.
bool flagOf(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr && found->getBool();
}

// A missing entry reads as 0.0, which for "x" and "y" is a valid position and cannot be told from
// a real one.
double doubleOf(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr ? found->getDouble() : 0.0;
}

// The glow fades in and out over this many seconds.
constexpr double kGlowSeconds = 0.15;

// Roles of the image ranges (see CKnob::ranges).
enum ERange : int
{
	kBase,
	kIndicator,
	kLED,
	kColor,
	kColorHover,
	kHairlines,
	kHairlineZero,
	kKnobPointer,
	kKnobLight,
	kKnobTeeth,
	kKnobStatic,
	kKnobStaticColor,
	kRangeCount
};
// Indexed by ERange, so both lists must keep the same order. updateRanges also walks them in two
// contiguous runs: kBase to kHairlineZero for the layered layout and kKnobPointer to
// kKnobStaticColor for the teeth layout. A new role has to go inside the run of the layout that
// uses it.
constexpr const char* kRangeNames[kRangeCount] = {"Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines",
	"HairlineZero", "KnobPointer", "KnobLight", "KnobTeeth", "KnobStatic", "KnobStaticColor"};
// The strip layout's one range shares the first slot.
constexpr int kStripRange = kBase;

// Half away from zero, then to 1/128 pixel: the knob labels' centring.
double roundTo128th(double value)
{
	// The outer rounding makes the result a whole number; the inner one first lifts values just
	// short of a half. 10.498 becomes 1344 / 128 = 10.5 and then 11, where a single rounding would
	// give 10.
	return roundHalfAway(roundHalfAway(128.0 * value) / 128.0);
}

} // namespace

CKnob::CKnob() = default;

CKnob::~CKnob()
{
	// The targets in linkedKnobs are owned by this knob and are deleted here.
	for (CTarget<CKnob*>* linked : linkedKnobs)
		zemDelete(linked);
	multiChangeTarget.reset();
	labelValuesTarget.reset();
	labelMaxTarget.reset();
	labelMinTarget.reset();
	globalSettings.reset();
}

CErrorChain* CKnob::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	globalSettings.bind(this, CString("ui.global-settings"), CString(), nullptr, CString());
	globalSettings.setRequired(true);
	readoutHovered = false;
	meterInversion = false;
	linkInversed = getAttrBool("is-link-inversed");
	knobLabelsWanted = getAttrBool("is-knob-labels");
	centerX = getAttrDouble("center-x");
	centerY = getAttrDouble("center-y");
	zoneStart = getAttrDouble("zone-start");
	zoneEnd = getAttrDouble("zone-end");
	innerRadius = getAttrDouble("inner-radius");
	outerRadius = getAttrDouble("outer-radius");
	colorIndex = getAttrInt("color-index");
	element = getAttrInt("element");
	labelMinTarget.bind(this, CString(), CString(), nullptr, CString("knob-path-label-min"));
	labelMaxTarget.bind(this, CString(), CString(), nullptr, CString("knob-path-label-max"));
	labelValuesTarget.listenEvent(CString("values-changed"), CString("knob-label-values-change"));
	labelValuesTarget.bind(this, CString(), CString(), nullptr, CString("knob-path-label-values"));
	// Covers label views and values that are already in place. When one of them is missing the
	// call does nothing, and a later values event or the first layout fills the captions.
	if (CErrorChain* error = onKnobLabelValuesChange())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	usePointerColor = getAttrBool("is-use-knob-pointer-color");
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	// Has to follow the reads of colorIndex and usePointerColor and the binding of colorSwatch,
	// because the slot names are derived from them.
	setColorSlots();
	return nullptr;
}

void CKnob::setColorSlots()
{
	if (colorSlots == nullptr)
		return;
	// Without a swatch, or without an entry for colorIndex, the name stays a bare "/".
	CString pointerName("/");
	if (CColorSwatch* swatch = colorSwatch.get())
		if (auto* found = swatch->colorNames.find(colorIndex))
			pointerName += found->value;
	colorSlots->setSlotName(0, CString());
	colorSlots->setSlotName(1, CString("Indicator"));
	// With usePointerColor set, slot 2 is left alone here because updatePointerColor puts its own
	// raw colour there.
	if (!usePointerColor)
		colorSlots->setSlotName(2, pointerName);
	colorSlots->setSlotName(3, CString("/RulerLabelText"));
	colorSlots->setSlotName(4, CString("/KnobHoverGlow"));
}

CErrorChain* CKnob::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Presses, drags and wheel steps do nothing while controller is null.
	if (CErrorChain* error = findObjectChecked(CString(".ui-param-controller"), controller))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	multiChangeTarget.bind(this, CString(), CString(), nullptr, CString("multichange-display"));
	return ZEM_PASS_UP_OBJ(updateActivity(), getFullName());
}

void CKnob::onRegisterUIParam(CUIParam* registering)
{
	// Only a parameter with this short name is adopted, and a later one with the same name
	// replaces it. The activity and change handlers compare against this pointer to ignore other
	// parameters.
	if (registering->getShortName() == CString("ui-param"))
		uiParam = registering;
}

void CKnob::onUIParamActivate(CUIParam* changed)
{
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateActivity(), getFullName()));
}

void CKnob::onUIParamDeactivate(CUIParam* changed)
{
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateActivity(), getFullName()));
}

// A count of 0 stands for the whole parameter and skips the range test, which is how attrElement
// and endDrag force a refresh. Otherwise first 4 with count 2 covers elements 4 and 5 only.
CErrorChain* CKnob::onUIParamChange(CUIParam* changed, std::int32_t first, std::int32_t count)
{
	if (element < 0 || changed == nullptr || changed != uiParam)
		return nullptr;
	if (count > 0 && (element < first || element >= first + count))
		return nullptr;
	const double shown = uiParam->getNormValue(element)[0];
	// The tolerance scales with both magnitudes. Two zeros compare 0 > 0 and cause no redraw,
	// while a step from 0 to 0.01 passes easily.
	if (std::abs(shown - value) > (std::abs(value) + std::abs(shown)) * kShownValueTolerance)
	{
		value = shown;
		invalidate();
	}
	return nullptr;
}

CErrorChain* CKnob::attrElement(CAttrValue& attrValue)
{
	const std::int32_t newElement = attrValue.getInt();
	if (newElement == element)
		return nullptr;
	element = newElement;
	// The disabled state depends on the sign of element, so it is settled before the new element's
	// value is read. A negative element then disables the knob and leaves the old value in place.
	if (CErrorChain* error = updateActivity())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(onUIParamChange(uiParam, 0, 0), getFullName());
}

CErrorChain* CKnob::updateActivity()
{
	const bool active = uiParam != nullptr && uiParam->checkActivity();
	// A knob that has an element but no parameter yet stays enabled; once a parameter is
	// registered, its activity decides.
	return ZEM_PASS_UP_OBJ(setDisabled(element < 0 || (uiParam != nullptr && !active)), getFullName());
}

bool CKnob::isKnobDisabled() const
{
	// The own flag counts at once; the tree's flag follows at the next layout pass.
	return isDisabled() || isDisabledInTree;
}

double CKnob::distanceSquared(double x, double y) const
{
	const double dx = x - centerXPixels;
	const double dy = y - centerYPixels;
	return dx * dx + dy * dy;
}

bool CKnob::isRadialModeOn()
{
	CGlobalSettings* settings = globalSettings.get();
	// The two settings fall back differently when the settings object is absent: radial mode
	// counts as off, whereas isKnobLabelsOn counts labels as on.
	return settings != nullptr && settings->getRadialKnobMode() != 0;
}

bool CKnob::isKnobLabelsOn()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings == nullptr || settings->getShowKnobLabels();
}

CErrorChain* CKnob::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	totalRect = total;
	imageX = 0;
	imageY = 0;
	getAlignedImageCoords(0, true, 0, 0, 1, imageX, imageY);
	// Both radii scale with the width, so the hit zones stay circles in a view that is not square.
	// These pixel values must be set before updateZeroMark, which uses the outer radius and the
	// image origin.
	centerXPixels = centerX * total.width;
	centerYPixels = centerY * total.height;
	innerRadiusPixels = innerRadius * total.width;
	outerRadiusPixels = outerRadius * total.width;
	updateZeroMark();
	updateRanges();
	// Range captions placed after the knob in the description did not exist at its init: the
	// first layout, when they do, fills them.
	if (CView* labelMin = labelMinTarget.get(); labelMin != nullptr && labelMin->getAttrString("title").isEmpty())
		return ZEM_PASS_UP_OBJ(onKnobLabelValuesChange(), getFullName());
	return nullptr;
}

void CKnob::updateZeroMark()
{
	// The pair 0, 0 means no mark, and prepareLayeredLayout tests for it. Resetting it first
	// clears a mark left from an earlier layout.
	zeroMarkX = 0;
	zeroMarkY = 0;
	if (uiParam == nullptr)
		return;
	const double d0 = uiParam->convertNormToDisplayValue(0, 0.0);
	const double d1 = uiParam->convertNormToDisplayValue(0, 1.0);
	// The normalised position at which the displayed value is zero, assuming a linear scale. A
	// scale from -6 to 18 gives 6 / 24 = 0.25.
	const double z = -d0 / (d1 - d0);
	// A scale without span, or one whose zero sits near an end or the middle, gets no mark.
	if (!std::isfinite(z) || z < 0.05 || z > 0.95 || (z > 0.45 && z < 0.55))
		return;
	// The sweep runs clockwise from 225 degrees at the lower left through 270 degrees. A z of 0.25
	// gives 157.5 degrees, left and slightly up. The sine is subtracted below because screen y
	// grows downwards.
	const double theta = (225.0 - 270.0 * z) * kTurn / 360.0;
	zeroMarkX = imageX + roundToInt32(outerRadiusPixels * std::cos(theta));
	zeroMarkY = imageY - roundToInt32(outerRadiusPixels * std::sin(theta));
}

CImageRange CKnob::findImageRange(const CString& name) const
{
	if (imageSet == nullptr)
		return CImageRange();
	// An empty name selects the range named by the "image-set-range" attribute, as the strip
	// layout does. An unknown name yields a default range, so users of a range test last >= first
	// before drawing from it.
	const CString& used = name.isEmpty() ? getAttrString("image-set-range") : name;
	auto* found = imageSet->ranges.find(used);
	return found != nullptr ? found->value : CImageRange();
}

void CKnob::updateRanges()
{
	// Cleared first so that roles of a previously used image set or layout cannot survive into
	// this one.
	for (CImageRange& range : ranges)
		range = CImageRange();
	const auto has = [this](const char* name) { return imageSet != nullptr && imageSet->ranges.contains(CString(name)); };
	// The names present in the image set choose the layout. "KnobTeeth" is tested first and wins
	// over "BG"; a set with neither is treated as a single strip.
	imageLayout = has("KnobTeeth") ? 4 : (has("BG") ? 2 : 1);
	const int first = imageLayout == 4 ? kKnobPointer : kBase;
	const int last = imageLayout == 4 ? kKnobStaticColor : kHairlineZero;
	if (imageLayout == 1)
	{
		ranges[kStripRange] = findImageRange(CString());
		return;
	}
	for (int i = first; i <= last; ++i)
		ranges[i] = findImageRange(CString(kRangeNames[i]));
}

void CKnob::addLayer(std::int32_t index, std::int32_t x, std::int32_t y, double opacity, int subLayer)
{
	const CImage* source = imageSet != nullptr ? imageSet->imageAt(index) : nullptr;
	// A missing image or sub-layer, or a full layer list, drops the request silently. The layouts
	// rely on this and ask for optional layers without checking them first.
	if (source == nullptr || subLayer >= source->layers.count() || source->layers[subLayer] == nullptr || layerCount >= kMaxLayers)
		return;
	CImageLayer* layer = source->layers[subLayer];
	CLayer& entry = layers[layerCount++];
	entry.index = index;
	entry.x = x;
	entry.y = y;
	// Entries are reused on each prepare, so the entry is reset to one empty slot before the
	// prepared image is requested into it.
	entry.image.layers.setCount(1);
	entry.image.layers[0] = nullptr;
	entry.image.layerCount = 1;
	const CColor* colour = colorSlots != nullptr ? colorSlots->getSlotColor(layer->colorSlot) : nullptr;
	requestPreparedImage(entry.image.layers[0], *layer, colour, false, false, opacity);
}

void CKnob::addFirst(int range, std::int32_t offset)
{
	if (ranges[range].last >= ranges[range].first)
		addLayer(ranges[range].first + offset, imageX, imageY);
}

void CKnob::addOverValue(int range, double v, std::int32_t offset)
{
	const CImageRange& r = ranges[range];
	// The value picks a frame between both ends inclusive: a range of 10 to 110 with v 0.25 gives
	// frame 35. Clamping keeps the frame inside the range, and offset is added afterwards.
	if (r.last >= r.first)
		addLayer(roundToInt32((r.last - r.first) * clamp01(v) + r.first) + offset, imageX, imageY);
}

bool CKnob::prepareDraw()
{
	layerCount = 0;
	if (imageSet == nullptr)
		return true;
	// The pointer colour goes into its slot before the table updates, and the table updates before
	// any layout runs, because addLayer reads the slot colours while it collects layers.
	if (usePointerColor)
		updatePointerColor();
	if (colorSlots != nullptr)
		colorSlots->update();
	if (imageLayout == 4)
		prepareTeethLayout();
	else if (imageLayout == 2)
		prepareLayeredLayout();
	else
		prepareStripLayout();
	return true;
}

void CKnob::updatePointerColor()
{
	CString name;
	if (CColorSwatch* swatch = colorSwatch.get())
		if (auto* found = swatch->colorNames.find(colorIndex))
			name = found->value;
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	const CColor* source = palette != nullptr ? palette->findColor(name, 0.0) : nullptr;
	const std::int32_t revision = source != nullptr ? source->revision : 0;
	// The revision acts as the cache key: the ramp is rebuilt only when it differs from the last
	// one used. A colour that is not found counts as revision 0.
	if (revision == pointerColorRevision)
		return;
	// White when the palette has no such colour (or it has no ramp yet).
	double channels[3] = {1.0, 1.0, 1.0};
	if (source != nullptr && source->ramp != nullptr)
		for (int c = 0; c < 3; ++c)
			channels[c] = source->ramp[4 * 255 + c] / 255.0;
	pointerColor.buildKnobRamp(channels[0], channels[1], channels[2]);
	pointerColorRevision = revision;
	if (colorSlots != nullptr)
	{
		colorSlots->setRawColor(2, &pointerColor);
		colorSlots->setSlotName(2, CString(CColorSlotTable::kRawName));
	}
}

void CKnob::prepareTeethLayout()
{
	// A negative value would produce a negative frame number and, through the remainder below, a
	// negative offset into the teeth.
	const double v = value < 0.0 ? 0.0 : value;
	addFirst(kKnobStatic, 0);
	const CImageRange& pointer = ranges[kKnobPointer];
	const CImageRange& teeth = ranges[kKnobTeeth];
	// The teeth advance one frame per pointer frame; an empty teeth range draws none.
	const std::int32_t teethCount = teeth.last - teeth.first + 1;
	if (teethCount > 0 && pointer.last >= pointer.first)
	{
		// The pointer frame is reduced modulo the number of teeth frames, so a short teeth cycle
		// repeats over the whole sweep. With pointer frames 0 to 100, teeth 101 to 108 and v 0.5,
		// pointer frame 50 gives 50 % 8 = 2, hence image 103.
		const std::int32_t p = roundToInt32((pointer.last - pointer.first) * v);
		const std::int32_t index = p % teethCount + teeth.first;
		if (index >= 0)
			addLayer(index, imageX, imageY);
	}
	addOverValue(kKnobPointer, v, 0);
	addFirst(kKnobStaticColor, 0);
	addOverValue(kKnobLight, v, 0);
}

void CKnob::prepareLayeredLayout()
{
	const double v = value < 0.0 ? 0.0 : value;
	const std::int32_t offset = imageRangeStart();
	addFirst(kHairlines, offset);
	if ((zeroMarkX != 0 || zeroMarkY != 0) && ranges[kHairlineZero].last >= ranges[kHairlineZero].first)
		addLayer(ranges[kHairlineZero].first + offset, zeroMarkX, zeroMarkY);
	addLayer(offset, imageX, imageY);
	// The hover image is skipped when the glow has fully faded; otherwise its opacity is the glow
	// level times the opacity of slot 4's colour, or the level alone when that slot has no colour.
	if (glowLevel != 0.0 && ranges[kColorHover].last >= ranges[kColorHover].first)
	{
		const CColor* glow = colorSlots != nullptr ? colorSlots->getSlotColor(4) : nullptr;
		addLayer(ranges[kColorHover].first + offset, imageX, imageY, glowLevel * (glow != nullptr ? glow->opacity : 1.0));
	}
	// Quantising to whole degrees makes the base, LED and indicator frames step together.
	const std::int32_t degrees = roundToInt32(v * 270.0);
	const CImageRange& base = ranges[kBase];
	if (base.last >= base.first)
	{
		// The base frames repeat every 10 degrees of turn. At v 0.1 the knob stands at 27 degrees,
		// (27 + 45) % 10 is 2 and t is 2 / 9, which picks frame 2 of a range from 0 to 9.
		const double t = clamp01(static_cast<double>((degrees + 45) % 10) / 9.0);
		addLayer(roundToInt32((base.last - base.first) * t + base.first) + offset, imageX, imageY);
	}
	addOverValue(kLED, degrees / 270.0, offset);
	addFirst(kColor, offset);
	addOverValue(kIndicator, degrees / 270.0, offset);
}

void CKnob::prepareStripLayout()
{
	const std::int32_t offset = imageRangeStart();
	if (imageSet->images.count() > 200 && imageSet->imageAt(200) != nullptr)
		addLayer(200, imageX, imageY);
	const CImageRange& strip = ranges[kStripRange];
	if (strip.last >= strip.first)
	{
		const std::int32_t index = roundToInt32((strip.last - strip.first) * clamp01(value) + strip.first) + offset;
		// The frame chosen by the value supplies sub-layers 0 and 1. Sub-layer 2 comes from the
		// image at offset, so it stays put as the value changes and is painted last.
		addLayer(index, imageX, imageY, 1.0, 0);
		addLayer(index, imageX, imageY, 1.0, 1);
	}
	addLayer(offset, imageX, imageY, 1.0, 2);
}

void CKnob::draw(CSector& sector)
{
	for (int i = 0; i < layerCount; ++i)
		drawImage(sector, layers[i].image, layers[i].x, layers[i].y, 1, false, false);
}

// Angles are in turns, and the active zone runs from s up through the 1-to-0 seam to e, hence the
// added 1 in span. With s 0.875 and e 0.625 the span is 0.75: a = 0.25 gives (0.25 + 1 - 0.875) /
// 0.75 = 0.5, and a = 0.95 gives 0.1.
double CKnob::mapTurnToValue(double a, double s, double e)
{
	const double span = e + 1.0 - s;
	if (!(span > 0.0) || !std::isfinite(a))
		return 0.0;
	// In the gap between e and s the nearer end wins. With the same zone the middle is 0.75, so
	// 0.8 gives 0 and 0.7 gives 1.
	if (s > a && a > e)
		return a > (s + e) / 2.0 ? 0.0 : 1.0;
	return a <= e ? (a + 1.0 - s) / span : (a - s) / span;
}

double CKnob::mapAngleToValue(double x, double y) const
{
	// The added half turn shifts the atan2 result to 0..1. With y growing downwards, left is the
	// seam, up is 0.25, right 0.5 and down 0.75.
	const double a = std::atan2(y - centerYPixels, x - centerXPixels) / kTurn + 0.5;
	return mapTurnToValue(a, zoneStart, zoneEnd);
}

void CKnob::viewScreenPosition(double& x, double& y) const
{
	getWindowOrigin(x, y);
	x += totalRect.x;
	y += totalRect.y;
}

CErrorChain* CKnob::setHovered(bool isHover)
{
	// Moves arrive continually, so glow and labels are touched only when the state really changes.
	if (isHover == hovered)
		return nullptr;
	hovered = isHover;
	invalidate();
	updateGlow();
	return ZEM_PASS_UP_OBJ(updateKnobLabels(), getFullName());
}

CErrorChain* CKnob::onMouseEnter()
{
	// Entering the view does not set hover, because the view's rectangle is larger than the knob's
	// circle; onMouseMove decides by distance. A knob that became disabled while hovered drops its
	// glow and labels here.
	if (!isKnobDisabled())
	{
		resolveLinkedKnobs();
		return nullptr;
	}
	if (hovered)
	{
		hovered = false;
		updateGlow();
		return ZEM_PASS_UP_OBJ(updateKnobLabels(), getFullName());
	}
	return nullptr;
}

CErrorChain* CKnob::onMouseExit()
{
	if (hovered)
	{
		hovered = false;
		invalidate();
		updateGlow();
	}
	// Runs even if hover was already off; the labels go away unless the readout is still hovered.
	if (CErrorChain* error = updateKnobLabels())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isKnobDisabled())
		resolveLinkedKnobs();
	return nullptr;
}

CErrorChain* CKnob::onMouseMove(CAttrMap& params)
{
	if (isKnobDisabled())
		return nullptr;
	const double x = doubleOf(params, "x");
	const double y = doubleOf(params, "y");
	const bool fromMeter = flagOf(params, "is-from-level-meter");
	// A running drag keeps the knob hovered however far the pointer strays, and events from the
	// level meter count as hovering without a distance test.
	if (CErrorChain* error = setHovered(dragMode != 0 || fromMeter || distanceSquared(x, y) < outerRadiusPixels * outerRadiusPixels))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (dragMode == 0 || controller == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(dragMove(params, x, y), getFullName());
}

CErrorChain* CKnob::pressAt(CAttrMap& params, bool rightButton)
{
	if (isKnobDisabled() || controller == nullptr)
		return nullptr;
	const double x = doubleOf(params, "x");
	const double y = doubleOf(params, "y");
	const bool fromMeter = flagOf(params, "is-from-level-meter");
	const bool doubleClick = flagOf(params, "is-double-click");
	controlAtPress = flagOf(params, "is-ctrl");
	const bool multiGroupWish = flagOf(params, "is-alt") && isMultiGroupAllowed();
	const double d2 = distanceSquared(x, y);
	// The inner circle forces linear dragging, while the ring between inner and outer radius
	// follows the radial mode setting. A press from the level meter is treated as inner wherever
	// it lands.
	const bool inner = fromMeter || d2 < innerRadiusPixels * innerRadiusPixels;
	if (inner || d2 < outerRadiusPixels * outerRadiusPixels)
	{
		// beginDrag clears linkedEditing before it returns, so the linking call has to come
		// second.
		if (CErrorChain* error = beginDrag(inner, doubleClick, multiGroupWish, nullptr, fromMeter, x, y, flagOf(params, "is-level-meter-vertical")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The right button always links; the left one while Control is held.
		if (CErrorChain* error = setLinkedEditing(rightButton || controlAtPress, doubleClick, multiGroupWish, x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CErrorChain* error = showMultiChange(multiGroupWish))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateMultiChange(), getFullName());
}

CErrorChain* CKnob::onMousePress(CAttrMap& params)
{
	return pressAt(params, false);
}

CErrorChain* CKnob::onMousePressR(CAttrMap& params)
{
	return pressAt(params, true);
}

CErrorChain* CKnob::beginDrag(bool forceLinear, bool doubleClick, bool multiGroupWish, CKnob* master, bool fromMeter,
	double x, double y, bool meterVertical)
{
	// A linked knob, recognised by a non-null master, may start even when it is disabled itself. A
	// negative element or a missing controller stops either kind.
	if ((isKnobDisabled() && master == nullptr) || element < 0 || controller == nullptr)
		return nullptr;
	// A double click resets the element without taking a snapshot or entering a drag mode.
	if (doubleClick)
		controller->resetToDefault(element, 1);
	else
	{
		// Taken before startDrag, so it holds the state from before the edit.
		takeSnapshot(snapshot, multiGroupWish);
		if (forceLinear || !isRadialModeOn())
		{
			dragMode = 1;
			viewScreenPosition(dragStartViewX, dragStartViewY);
			controller->startDrag(1, element, 1, master != nullptr ? master->controller : nullptr, fromMeter, meterVertical);
		}
		else
		{
			dragMode = 2;
			controller->startDrag(2, element, 1, nullptr, fromMeter, meterVertical);
			// A linked knob starts from its snapshot: the master's pointer angle, measured from
			// this knob's centre, means nothing for it.
			if (master == nullptr)
				controller->setAbsoluteValue(mapAngleToValue(x, y));
		}
	}
	linkedEditing = false;
	meterInversion = false;
	resolveLinkedKnobs();
	return nullptr;
}

void CKnob::endDrag()
{
	dragMode = 0;
	if (controller == nullptr)
		return;
	// The hidden pointer goes back to where the drag started on screen, even when the view moved.
	double viewX = 0.0;
	double viewY = 0.0;
	viewScreenPosition(viewX, viewY);
	// If the view moved from 300 to 340 during the drag, a start x of 320 becomes 360. This has to
	// happen before finishDrag. Storing the new origin below makes a repeated call add nothing
	// while the view stays put.
	controller->dragInfo.startX += viewX - dragStartViewX;
	controller->dragInfo.startY += viewY - dragStartViewY;
	dragStartViewX = viewX;
	dragStartViewY = viewY;
	controller->finishDrag();
	// Brings the drawn value back in line with the parameter once the controller has finished.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(onUIParamChange(uiParam, 0, 0), getFullName()));
	if (linkedEditing)
		endLinkedEditing();
	meterInversion = false;
}

CErrorChain* CKnob::onMouseRelease(CAttrMap& /*params*/)
{
	if (isKnobDisabled())
		return nullptr;
	endDrag();
	if (CErrorChain* error = showMultiChange(false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The linked knobs' displays are hidden as well, whether or not this press was linked.
	CArray<CKnob*> linked;
	collectLinkedKnobs(linked);
	for (CKnob* knob : linked)
		if (CErrorChain* error = knob->showMultiChange(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CKnob::onMouseReleaseR(CAttrMap& params)
{
	if (isKnobDisabled())
		return nullptr;
	return onMouseRelease(params);
}

CErrorChain* CKnob::onMouseWheel(CAttrMap& params)
{
	if (isKnobDisabled() || element < 0 || controller == nullptr)
		return nullptr;
	const bool fine = flagOf(params, "is-shift");
	const double delta = doubleOf(params, "delta");
	// Unlike a press, a wheel step needs no distance test, so it works anywhere in the view.
	controller->applyWheel(element, 1, fine, delta);
	resolveLinkedKnobs();
	if (!flagOf(params, "is-ctrl"))
		return nullptr;
	// Each linked knob steps its own element: the wheeled knob's index may name another value there.
	CArray<CKnob*> linked;
	collectLinkedKnobs(linked);
	for (CKnob* knob : linked)
		if (knob->controller != nullptr && knob->element >= 0)
			knob->controller->applyWheel(knob->element, 1, fine, delta);
	return nullptr;
}

CErrorChain* CKnob::showMultiChange(bool show)
{
	CMultiChangeDisplay* display = multiChangeTarget.get();
	if (display == nullptr)
		return nullptr;
	// The display clears the knob labels when they show.
	if (show)
		if (CErrorChain* error = display->setAttrInt(CString("offset-y"), isKnobLabelsOn() ? -62 : -50, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(display->show(show), getFullName());
}

CErrorChain* CKnob::updateMultiChange()
{
	CMultiChangeDisplay* display = multiChangeTarget.get();
	if (display == nullptr || !display->isShown)
		return nullptr;
	return ZEM_PASS_UP_OBJ(display->updateItems(), getFullName());
}

void CKnob::updateGlow()
{
	const double now = getCurrentTime();
	const bool target = hovered && !readoutHovered;
	const double targetLevel = target ? 1.0 : 0.0;
	if (target != glowTarget || glowStartTime < 0.0)
	{
		glowTarget = target;
		// A fade that reverses continues from the level reached.
		glowStartTime = now - kGlowSeconds * (1.0 - std::abs(targetLevel - glowLevel));
	}
	const double p = clamp01((now - glowStartTime) / kGlowSeconds);
	glowLevel = targetLevel * p + (1.0 - p) * (1.0 - targetLevel);
	invalidate();
	glowAnimating = std::abs(p - 1.0) > (std::abs(p) + 1.0) * kShownValueTolerance;
	// renderListening keeps the fade to a single render subscription, which is dropped as soon as
	// p reaches 1, so an idle knob gets no frame callbacks from it.
	if (glowAnimating && !renderListening)
	{
		listenRenderEvent(CString("window-render"));
		renderListening = true;
	}
	else if (!glowAnimating && renderListening)
	{
		if (CWindowRenderer* renderer = getWindowRenderer())
			unlistenObject(renderer->getFullName(), CString("render"));
		renderListening = false;
	}
}

CErrorChain* CKnob::updateKnobLabels()
{
	// Hovering either the knob or its readout keeps the labels alive. Otherwise the bridged view
	// is released and the pointer cleared, so the next hover creates a new one.
	if ((!hovered && !readoutHovered) || isKnobDisabled())
	{
		if (knobLabels != nullptr)
			knobLabels->releaseBridged();
		knobLabels = nullptr;
		labelsShown = false;
		return nullptr;
	}
	if (!knobLabelsWanted || labelsShown || !isKnobLabelsOn())
		return nullptr;
	if (knobLabels == nullptr)
	{
		CAttrMap attrs;
		attrs.findOrInsertCStr("bridge")->value.setFromString(getAttrString("bridge"));
		attrs.findOrInsertCStr("group-selector")->value.setFromString(getAttrString("group-selector"));
		attrs.findOrInsertCStr("knob-label-count")->value.setInt(getAttrInt("knob-label-count"));
		CView* created = nullptr;
		if (CErrorChain* error = createChild(created, getAttrString("knob-labels-tag"), CString("knob-labels"), true, nullptr, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		knobLabels = created;
		// The new view needs a layout pass first, because placeKnobLabels reads its width and
		// height.
		if (CErrorChain* error = updateLayout())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CErrorChain* error = placeKnobLabels())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = knobLabels->setState(CString("show"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (auto* labels = dynamic_cast<CKnobLabels*>(knobLabels))
		if (CErrorChain* error = labels->onScaleValuesChange())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Set only after all steps succeed. After an error the next call tries again and reuses a view
	// that was already created.
	labelsShown = true;
	return nullptr;
}

CErrorChain* CKnob::placeKnobLabels()
{
	CViewArea* area = viewArea();
	CViewArea* labelsArea = knobLabels->viewArea();
	if (area == nullptr || labelsArea == nullptr)
		return nullptr;
	const double x = area->value(CViewArea::ClipX);
	const double y = area->value(CViewArea::ClipY);
	const double w = area->value(CViewArea::ClipWidth);
	const double h = area->value(CViewArea::ClipHeight);
	const double labelsWidth = labelsArea->value(CViewArea::ClipWidth);
	const double labelsHeight = labelsArea->value(CViewArea::ClipHeight);
	// The absolute position is rounded, not the offset, so the labels land on whole pixels even
	// when the knob does not. With x 100.5, width 40 and labels 60 wide, 90.5 rounds to 91 and the
	// border becomes -9.5.
	labelsArea->setOuterBorderLeft(roundTo128th(x + w / 2.0 - labelsWidth / 2.0) - x);
	labelsArea->setOuterBorderTop(roundTo128th(y + h / 2.0 - labelsHeight / 2.0) - y);
	return nullptr;
}

CErrorChain* CKnob::onKnobLabelValuesChange()
{
	CValueList* list = labelValuesTarget.get();
	CView* labelMin = labelMinTarget.get();
	CView* labelMax = labelMaxTarget.get();
	// Exactly two values are expected, the minimum first and the maximum second; any other count
	// leaves the captions as they are.
	if (list == nullptr || labelMin == nullptr || labelMax == nullptr || list->getValues().count() != 2)
		return nullptr;
	if (CErrorChain* error = labelMin->setAttr(CString("title"), *list->getValues()[0], true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(labelMax->setAttr(CString("title"), *list->getValues()[1], true), getFullName());
}

CErrorChain* CKnob::onReadoutEnter()
{
	// Hovering the readout suppresses the glow but still counts as hover for the labels, so they
	// stay while the glow fades out.
	readoutHovered = true;
	updateGlow();
	return ZEM_PASS_UP_OBJ(updateKnobLabels(), getFullName());
}

CErrorChain* CKnob::onReadoutExit()
{
	readoutHovered = false;
	updateGlow();
	return ZEM_PASS_UP_OBJ(updateKnobLabels(), getFullName());
}

CErrorChain* CKnob::onWindowRender()
{
	// Each rendered frame advances the fade by elapsed time, so its length does not depend on the
	// frame rate.
	if (glowAnimating)
		updateGlow();
	return nullptr;
}

} // namespace zem
