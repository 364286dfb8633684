#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CMultiChangeDisplay.h"

#include <cstdint>

namespace zem {

class CUIParam;
class CUIParamController;

// "ui:simple-slider": a handle that moves along a track of three images (start cap, a middle
// piece clipped between the caps, end cap) and shows the normalised value of element 0 of its
// child UI parameter. The handle is dragged at a fixed rate of twice the global drag factor per
// point whatever the slider's length, the wheel steps it, a double click on the handle resets it;
// Alt at the press spreads the drag over every active channel group. A press beside the handle
// does nothing. Images of the view's image-set range: 0 handle, 1 pressed handle, 2 to 4 track
// start, middle and end, 5 handle shadow, each drawn around the point the slider computes.
// Main thread, except draw (render threads, reads only what prepareDraw left). No locks.
class CSimpleSlider : public CView, public CUIParamUpdateHandler
{
public:
	CSimpleSlider() = default;
	~CSimpleSlider() override;

	// Binds the global settings, reads "is-vertical", adds the three track regions.
	[[nodiscard]] CErrorChain* init() override;
	// Finds the controller ("FindError"/"CastError"), binds the multi-change display.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Main thread: input routed by the view core; "x" and "y" in view pixels.
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	// Main thread: handle size, travel and the track's regions and positions.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread: the handle's place from the value, the images in their colours.
	bool prepareDraw() override;
	// Render threads.
	void draw(CSector& sector) override;

	// Main thread: the UI parameter's activity and value.
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// "ui-style-shadow-hidden": no handle shadow.
	[[nodiscard]] virtual CErrorChain* attrUIStyleShadowHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrUIStyleShadowHidden)
	// "compact-width"/"compact-height": the handle's size in layout units.
	[[nodiscard]] CErrorChain* updateCompactSize() override;

	// Whether a point (view pixels) lies in the handle's box of 80 % of its size.
	bool isOnHandle(double x, double y) const;

	double getValue() const { return value; }
	double getTravel() const { return travel; }
	bool isHovered() const { return hovered; }
	bool isVertical() const { return vertical; }
	std::int32_t getHandleX() const { return handleX; }
	std::int32_t getHandleY() const { return handleY; }
	// The handle's centre in view pixels.
	double handleCenterX() const;
	double handleCenterY() const;
	double getGrabOffsetX() const { return grabOffsetX; }
	double getGrabOffsetY() const { return grabOffsetY; }
	CUIParamController* getController() const { return controller; }
	bool isDragging() const;

private:
	// The colour the next prepared images take: a palette name in a state ("" or "Hover").
	void useColor(const char* name, const char* state);
	void repaint() { invalidate(); }
	// The handle's position along the track from the value.
	void placeHandle();

	double grabOffsetX = 0.0;
	double grabOffsetY = 0.0;
	std::int32_t handleX = 0;
	std::int32_t handleY = 0;
	std::int32_t baseX = 0;
	std::int32_t baseY = 0;
	double handleWidth = 0.0;
	double handleHeight = 0.0;
	double travel = 0.0;
	std::int32_t trackX[3] = {0, 0, 0};
	std::int32_t trackY[3] = {0, 0, 0};
	std::int32_t trackRegions[3] = {-1, -1, -1};
	// Track start, middle, end, shadow, handle, pressed handle.
	CPreparedImage images[6];
	CTarget<CGlobalSettings*> globalSettings;
	bool hovered = false;
	bool shadowHidden = false;
	bool vertical = false;
	CTarget<CMultiChangeDisplay*> multiChangeTarget;
	double value = 0.0;
	CAreaRect totalRect;
	CUIParam* uiParam = nullptr;
	CUIParamController* controller = nullptr;
};

} // namespace zem
