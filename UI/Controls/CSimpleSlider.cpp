/*
 * Draws a slider with a three-piece track and a movable handle, and turns pointer input into calls
 * on a parameter controller. The pointer methods do not write the value themselves: the handle
 * moves when onUIParamChange delivers a new one. Layout fixes the base position and travel, and
 * placeHandle combines them with the value; drawing and hit testing both use the result, so it
 * must be refreshed whenever the value or the area changes. A press records where the handle was
 * grabbed, and the release uses that to put the cursor back.
 */
#include "UI/Controls/CSimpleSlider.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CColorSlotTable.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/Controls/CUIParamController.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSimpleSlider");

namespace {

// A shown value is refreshed only past this relative change.
constexpr double kSliderValueTolerance = 2.2204461e-16;
// The handle takes presses within this fraction of its size from its centre.
constexpr double kHandleHitFraction = 0.4;

// The records of CSimpleSlider::images.
enum ESliderImage : int
{
	// The three track pieces must stay first and consecutive: drawing loops over them and uses the
	// same numbers as indexes into trackX, trackY and trackRegions. kSliderImageIndex depends on
	// the whole order too.
	kTrackStart,
	kTrackMiddle,
	kTrackEnd,
	kHandleShadow,
	kHandle,
	kHandlePressed
};
// Image indexes within the range, in the order of the records.
constexpr int kSliderImageIndex[6] = {2, 3, 4, 5, 0, 1};

// A missing parameter counts as false.
bool sliderFlag(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr && found->getBool();
}

// A missing parameter counts as 0.0, so an event without coordinates is tested at the view's
// origin.
double sliderDouble(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr ? found->getDouble() : 0.0;
}

} // namespace

CSimpleSlider::~CSimpleSlider()
{
	multiChangeTarget.reset();
	globalSettings.reset();
}

CErrorChain* CSimpleSlider::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	globalSettings.bind(this, CString("ui.global-settings"), CString(), nullptr, CString());
	globalSettings.setRequired(true);
	hovered = false;
	shadowHidden = false;
	vertical = getAttrBool("is-vertical");
	value = 0.0;
	// The regions are created once here; handleViewAreaUpdate later only changes their rectangles.
	for (std::int32_t& region : trackRegions)
		region = addDrawRegion();
	return nullptr;
}

CErrorChain* CSimpleSlider::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".ui-param-controller"), controller))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	multiChangeTarget.bind(this, CString(), CString(), nullptr, CString("multichange-display"));
	return nullptr;
}

// ---- Values ----

void CSimpleSlider::onUIParamActivate(CUIParam* changed)
{
	uiParam = changed;
	// Activation does not enable the slider outright: its own "is-disabled" attribute still
	// decides. This callback returns nothing, so a failure is logged and released here.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(setDisabled(getAttrBool("is-disabled")), getFullName()));
}

void CSimpleSlider::onUIParamDeactivate(CUIParam* changed)
{
	uiParam = changed;
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(setDisabled(true), getFullName()));
}

CErrorChain* CSimpleSlider::onUIParamChange(CUIParam* changed, std::int32_t /*first*/, std::int32_t /*count*/)
{
	if (changed == nullptr)
		return nullptr;
	uiParam = changed;
	const double shown = changed->getNormValue(0)[0];
	// The difference is measured against the sum of both magnitudes. With both at 0 the test is 0
	// > 0, so nothing is repainted; a step from 0 to 0.5 passes easily.
	if (std::abs(shown - value) > (std::abs(shown) + std::abs(value)) * kSliderValueTolerance)
	{
		value = shown;
		// Presses test the handle where it shows next.
		placeHandle();
		repaint();
	}
	return nullptr;
}

CErrorChain* CSimpleSlider::attrUIStyleShadowHidden(CAttrValue& attrValue)
{
	shadowHidden = attrValue.getBool();
	repaint();
	return nullptr;
}

CErrorChain* CSimpleSlider::updateCompactSize()
{
	// Image 0 is the handle, so the compact size is that of the handle alone. A handle 40 wide at
	// a visual scale of 2 gives a "compact-width" of 20; without a usable scale the size is taken
	// as it is.
	double w = 0.0;
	double h = 0.0;
	getImageSize(0, true, true, w, h);
	const CViewScale* scale = viewArea() != nullptr ? viewArea()->viewScale() : nullptr;
	// Layout units: the visual scale is the window's zoom times its backing scale.
	const double factor = scale != nullptr && scale->visualScale > 0.0 ? scale->visualScale : 1.0;
	if (CErrorChain* error = setAttrDouble(CString("compact-width"), w / factor, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("compact-height"), h / factor, true), getFullName());
}

// ---- Geometry ----

CErrorChain* CSimpleSlider::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	totalRect = total;
	const double W = total.width;
	const double H = total.height;
	handleWidth = 0.0;
	handleHeight = 0.0;
	getImageSize(0, true, true, handleWidth, handleHeight);
	// The distance the handle's centre can cover. In a width of 200 a handle 20 wide has a travel
	// of 180, its centre running from 10 to 190.
	travel = vertical ? H - handleHeight : W - handleWidth;
	baseX = 0;
	baseY = 0;
	getAlignedImageCoords(0, true, -1, -1, 1, baseX, baseY);
	// Only the position across the track is final here; placeHandle sets the one along it.
	handleX = baseX + (vertical ? roundToInt32(W * 0.5) : 0);
	handleY = baseY + (vertical ? 0 : roundToInt32(H * 0.5));
	for (int i = 0; i < 3; ++i)
	{
		trackX[i] = handleX;
		trackY[i] = handleY;
	}
	// Images 2 and 4 are the end caps. The middle region takes what they leave: with a width of
	// 200 and caps of 10 and 12, it starts at 10 and is 178 wide.
	double w2 = 0.0, h2 = 0.0, w4 = 0.0, h4 = 0.0;
	getImageSize(2, true, true, w2, h2);
	getImageSize(4, true, true, w4, h4);
	if (vertical)
	{
		setDrawRegion(trackRegions[0], 0.0, 0.0, W, h2);
		setDrawRegion(trackRegions[1], 0.0, h2, W, H - h2 - h4);
		setDrawRegion(trackRegions[2], 0.0, H - h4, W, h4);
		trackY[0] += roundToInt32(h2 * 0.5);
		trackY[2] += roundToInt32(H - h4 * 0.5);
	}
	else
	{
		setDrawRegion(trackRegions[0], 0.0, 0.0, w2, H);
		setDrawRegion(trackRegions[1], w2, 0.0, W - w2 - w4, H);
		setDrawRegion(trackRegions[2], W - w4, 0.0, w4, H);
		// Images are positioned by their centres, so the start cap moves in by half its width and
		// the end cap sits half its width before the far edge: 5 and 194 for caps of 10 and 12 in
		// a width of 200.
		trackX[0] += roundToInt32(w2 * 0.5);
		trackX[2] += roundToInt32(W - w4 * 0.5);
	}
	// The middle piece stays where step 4 put the handle (the start edge, centred across),
	// clipped to the space between the caps.
	placeHandle();
	return nullptr;
}

double CSimpleSlider::handleCenterX() const
{
	// handleX includes the area's origin, while pointer coordinates are relative to the view, so
	// the origin is taken off before the two are compared.
	return handleX - totalRect.x;
}

double CSimpleSlider::handleCenterY() const
{
	return handleY - totalRect.y;
}

bool CSimpleSlider::isOnHandle(double x, double y) const
{
	// A handle 20 wide accepts presses up to 8 to either side of its centre, leaving a margin of 2
	// at each edge.
	return std::abs(x - handleCenterX()) <= kHandleHitFraction * handleWidth &&
		std::abs(y - handleCenterY()) <= kHandleHitFraction * handleHeight;
}

bool CSimpleSlider::isDragging() const
{
	return controller != nullptr && controller->isDragActive();
}

// ---- Drawing ----

void CSimpleSlider::useColor(const char* name, const char* state)
{
	if (colorSlots == nullptr)
		return;
	colorSlots->setSlotName(0, CString(name));
	colorSlots->setSlotName(1, CString(name));
	colorSlots->currentState = colorSlots->selectState(CString(state));
}

void CSimpleSlider::placeHandle()
{
	// Half the handle plus the value's share of the travel: a handle of 20, a travel of 180 and
	// the value 0.25 give 10 + 45 = 55. Only the coordinate along the track is written.
	const std::int32_t along = roundToInt32((vertical ? handleHeight : handleWidth) * 0.5 + value * travel);
	if (vertical)
		handleY = baseY + along;
	else
		handleX = baseX + along;
}

bool CSimpleSlider::prepareDraw()
{
	placeHandle();
	// The colour slots are shared by all the images, so each useColor call has to come before the
	// prepareImage calls meant to have its colour.
	useColor("/CSSliderBarPit", "");
	for (int i = kTrackStart; i <= kTrackEnd; ++i)
		prepareImage(images[i], kSliderImageIndex[i], true, false, nullptr, 1.0);
	if (!shadowHidden)
	{
		useColor("/Shadow", "");
		prepareImage(images[kHandleShadow], kSliderImageIndex[kHandleShadow], true, false, nullptr, 1.0);
	}
	useColor("/CSSliderBar", hovered ? "Hover" : "");
	prepareImage(images[kHandle], kSliderImageIndex[kHandle], true, false, nullptr, 1.0);
	// Both handle images are prepared, since draw picks between them by the drag state it finds.
	prepareImage(images[kHandlePressed], kSliderImageIndex[kHandlePressed], true, false, nullptr, 1.0);
	return true;
}

void CSimpleSlider::draw(CSector& sector)
{
	for (int i = kTrackStart; i <= kTrackEnd; ++i)
		drawImage(sector, images[i], trackX[i], trackY[i], trackRegions[i], false, false);
	// Asked once, so the shadow and the handle image agree within one drawing pass. The shadow
	// goes before the handle, which covers it, and is left out during a drag.
	const bool dragging = isDragging();
	if (!shadowHidden && !dragging)
		drawImage(sector, images[kHandleShadow], handleX, handleY, 1, false, false);
	drawImage(sector, images[dragging ? kHandlePressed : kHandle], handleX, handleY, 1, false, false);
}

// ---- Pointer ----

CErrorChain* CSimpleSlider::onMousePress(CAttrMap& params)
{
	if (controller == nullptr)
		return nullptr;
	bool alt = sliderFlag(params, "is-alt");
	// A parameter with one value for all groups has nothing to spread.
	if (uiParam != nullptr && uiParam->checkActivity() && uiParam->getBridge() != nullptr && uiParam->getBridge()->isSingleGroup())
		alt = false;
	const double x = sliderDouble(params, "x");
	const double y = sliderDouble(params, "y");
	// A press on the bare track ends here; the handle does not jump to the pointer.
	if (!isOnHandle(x, y))
		return nullptr;
	// Handled before startDrag, so a double click resets the parameter without opening a drag.
	if (sliderFlag(params, "is-double-click"))
	{
		controller->resetToDefault(0, 1);
		return nullptr;
	}
	// Kept for onMouseRelease, which puts the cursor back at the same spot on the handle.
	grabOffsetX = x - handleCenterX();
	grabOffsetY = y - handleCenterY();
	controller->startDrag(1, 0, 1, nullptr, false, false);
	// The same rate on every slider, whatever its length and the controller's sensitivity.
	const CViewScale* scale = viewArea() != nullptr ? viewArea()->viewScale() : nullptr;
	const double backing = scale != nullptr && scale->backingScale > 0.0 ? scale->backingScale : 1.0;
	// Written to the drag that startDrag has just begun. With a backing scale of 2 the step equals
	// dragFactor, with 1 it is twice that.
	controller->dragInfo.stepScale = 2.0 * controller->dragFactor() * (1.0 / backing);
	if (CMultiChangeDisplay* display = multiChangeTarget.get())
	{
		if (CErrorChain* error = display->show(alt))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = display->updateItems())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	repaint();
	return nullptr;
}

CErrorChain* CSimpleSlider::onMouseMove(CAttrMap& params)
{
	const bool over = isOnHandle(sliderDouble(params, "x"), sliderDouble(params, "y"));
	// Hover is updated before the controller is checked, so it works without one; repainting waits
	// for an actual change.
	if (over != hovered)
	{
		hovered = over;
		repaint();
	}
	if (controller == nullptr)
		return nullptr;
	// A vertical slider has value 0 at the top, the controller raises values upwards: inverted,
	// the handle follows the pointer. A horizontal one follows it as it is.
	controller->advanceDrag(sliderFlag(params, "is-shift"), vertical, true);
	if (CMultiChangeDisplay* display = multiChangeTarget.get())
		if (CErrorChain* error = display->updateItems())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CSimpleSlider::onMouseRelease(CAttrMap& /*params*/)
{
	// Also covers a missing controller, for which isDragging returns false, so the calls below can
	// use the pointer.
	if (!isDragging())
		return nullptr;
	controller->finishDrag();
	if (CMultiChangeDisplay* display = multiChangeTarget.get())
		if (CErrorChain* error = display->show(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// The handle moved under the hidden pointer: it reappears on the handle, where it grabbed it.
	placeHandle();
	// Grabbed 3 to the right of its centre, a handle now centred at 100 puts the cursor at 103.
	// Hover is worked out for that point at once instead of waiting for the next move.
	const double x = handleCenterX() + grabOffsetX;
	const double y = handleCenterY() + grabOffsetY;
	moveMouseCursorInView(x, y);
	hovered = isOnHandle(x, y);
	repaint();
	return nullptr;
}

CErrorChain* CSimpleSlider::onMouseWheel(CAttrMap& params)
{
	// There is no handle test here, so the wheel works wherever the view receives it.
	if (controller != nullptr)
		controller->applyWheel(0, 1, sliderFlag(params, "is-shift"), sliderDouble(params, "delta"));
	return nullptr;
}

CErrorChain* CSimpleSlider::onMouseExit()
{
	// The view commands of "mouse-exit" are not run: the slider keeps its own hover.
	if (hovered)
	{
		hovered = false;
		repaint();
	}
	return nullptr;
}

} // namespace zem
