#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/CAreaRect.h"
#include "Other/CImageRange.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/Controls/CMultiChangeDisplay.h"

#include <cstdint>

namespace zem {

class CUIParam;
class CUIParamController;

// "ui:knob": the rotary control of the editor. It shows and edits one element ("element") of its
// child UI parameter "ui-param"; the arithmetic of drags, wheel, reset and undo lives in its child
// ".ui-param-controller". The knob decides where a press lands: inside the inner radius (and for
// every press a level meter forwards) the drag is linear; on the ring up to the outer radius it is
// radial when the global "radial-knob-mode" asks for it, else linear too. A double click resets
// and starts nothing. The pointer over the disc (or over the knob's readout) hovers the knob and
// shows its knob labels. Main thread only, no locks.
class CKnob : public CView, public CUIParamUpdateHandler
{
public:
	CKnob();
	~CKnob() override;

	// Reads the attributes, binds the targets, sets the min/max captions.
	[[nodiscard]] CErrorChain* init() override;
	// Finds the controller ("FindError"/"CastError" when missing or of another class), binds
	// the multi-change display, updates the activity.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Main thread: the child UI parameter "ui-param" registering, its activity and value changes.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// Main thread: input routed by the view core; "x" and "y" in view pixels.
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	// Main thread: the centre and the radii follow the view's size (both radii scale with the width).
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;

	// Prepare pass (main thread): the layer list from the value, the layout's ranges and the glow.
	bool prepareDraw() override;
	// Render threads: blits the prepared layers in order.
	void draw(CSector& sector) override;

	// "element": another element re-checks the activity and shows that element's value.
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)
	// "adjust-value" ("delta"): the value moves by -delta display units.
	[[nodiscard]] virtual CErrorChain* onAdjustValue(CAttrMap& params); ZEM_HANDLER_LINE(onAdjustValue)
	// "knob-label-values-change": the min/max captions from a two-value list.
	[[nodiscard]] virtual CErrorChain* onKnobLabelValuesChange(); ZEM_HANDLER_LINE(onKnobLabelValuesChange)
	// "readout-enter" / "readout-exit" of the readout's mouse-move notifier.
	[[nodiscard]] virtual CErrorChain* onReadoutEnter(); ZEM_HANDLER_LINE(onReadoutEnter)
	[[nodiscard]] virtual CErrorChain* onReadoutExit(); ZEM_HANDLER_LINE(onReadoutExit)
	// "window-render": one glow animation step while the glow animates.
	[[nodiscard]] virtual CErrorChain* onWindowRender(); ZEM_HANDLER_LINE(onWindowRender)

	// The radial mapping: the pointer's angle around the centre (view pixels) to a normalised
	// value; the dead zone between the range's ends goes to the nearer end.
	double mapAngleToValue(double x, double y) const;
	// The same on the angle a (turns, 0 left, 0.25 up, clockwise on screen).
	static double mapTurnToValue(double a, double zoneStart, double zoneEnd);

	// The named range of the knob's image set; the empty name is the current image-set range.
	// (0, -1) without an image set or without that range.
	CImageRange findImageRange(const CString& name) const;

	// What the image set's ranges make of the knob: 4 with "KnobTeeth", 2 with "BG", else 1.
	std::int32_t getImageLayout() const { return imageLayout; }
	std::int32_t getZeroMarkX() const { return zeroMarkX; }
	std::int32_t getZeroMarkY() const { return zeroMarkY; }
	std::int32_t getImageX() const { return imageX; }
	std::int32_t getImageY() const { return imageY; }
	double getGlowLevel() const { return glowLevel; }
	bool isGlowAnimating() const { return glowAnimating; }
	bool isRenderListening() const { return renderListening; }
	// The prepared layers: image index and place of each, in drawing order.
	struct CLayer
	{
		std::int32_t index = 0;
		std::int32_t x = 0;
		std::int32_t y = 0;
		CPreparedImage image;
	};
	static constexpr int kMaxLayers = 8;
	int getLayerCount() const { return layerCount; }
	const CLayer& getLayer(int i) const { return layers[i]; }

	std::int32_t getDragMode() const { return dragMode; }
	bool isHovered() const { return hovered; }
	double getValue() const { return value; }
	double getCenterXPixels() const { return centerXPixels; }
	double getCenterYPixels() const { return centerYPixels; }
	double getInnerRadiusPixels() const { return innerRadiusPixels; }
	double getOuterRadiusPixels() const { return outerRadiusPixels; }
	CView* getKnobLabelsView() const { return knobLabels; }
	CUIParamController* getController() const { return controller; }

private:
	[[nodiscard]] CErrorChain* updateActivity();
	[[nodiscard]] CErrorChain* beginDrag(bool forceLinear, bool doubleClick, bool fromMeter, double x, double y, bool meterVertical);
	void endDrag();
	[[nodiscard]] CErrorChain* pressAt(CAttrMap& params);
	[[nodiscard]] CErrorChain* setHovered(bool isHover);
	[[nodiscard]] CErrorChain* updateKnobLabels();
	[[nodiscard]] CErrorChain* placeKnobLabels();
	[[nodiscard]] CErrorChain* showMultiChange(bool show);
	[[nodiscard]] CErrorChain* updateMultiChange();
	void updateGlow();
	void updateZeroMark();
	// With "is-use-knob-pointer-color": slot 2 takes a ramp of the swatch colour, rebuilt only
	// when that palette colour changed.
	void updatePointerColor();
	void updateRanges();
	void setColorSlots();
	void addLayer(std::int32_t index, std::int32_t x, std::int32_t y, double opacity = 1.0, int subLayer = 0);
	void addFirst(int range, std::int32_t offset);
	void addOverValue(int range, double v, std::int32_t offset);
	void prepareTeethLayout();
	void prepareLayeredLayout();
	void prepareStripLayout();
	bool isKnobDisabled() const;
	double distanceSquared(double x, double y) const;
	void viewScreenPosition(double& x, double& y) const;
	bool isRadialModeOn();
	bool isKnobLabelsOn();

	double centerX = 0.0;
	double centerY = 0.0;
	std::int32_t dragMode = 0;
	std::int32_t colorIndex = 0;
	double value = -1.0;
	std::int32_t imageX = 0;
	std::int32_t imageY = 0;
	std::int32_t zeroMarkX = 0;
	std::int32_t zeroMarkY = 0;
	double centerXPixels = 0.0;
	double centerYPixels = 0.0;
	double innerRadiusPixels = 0.0;
	double outerRadiusPixels = 0.0;
	// The ranges by their role: layout 1 uses the first, layout 2 "Base" … "HairlineZero", layout 4
	// "KnobPointer" … "KnobStaticColor".
	CImageRange ranges[12];
	CLayer layers[kMaxLayers];
	int layerCount = 0;
	std::int32_t imageLayout = 1;
	double dragStartViewX = 0.0;
	double dragStartViewY = 0.0;
	CAreaRect totalRect;
	std::int32_t element = 0;
	CTarget<CGlobalSettings*> globalSettings;
	CTarget<CColorSwatch*> colorSwatch;
	double glowLevel = 0.0;
	double glowStartTime = -1.0;
	bool glowTarget = false;
	double innerRadius = 0.0;
	bool controlAtPress = false;
	bool hovered = false;
	bool glowAnimating = false;
	bool renderListening = false;
	bool knobLabelsWanted = false;
	bool labelsShown = false;
	bool linkInversed = false;
	bool readoutHovered = false;
	bool meterInversion = false;
	bool usePointerColor = false;
	CTarget<CView*> labelMinTarget;
	CTarget<CView*> labelMaxTarget;
	CTarget<CValueList*> labelValuesTarget;
	CView* knobLabels = nullptr;
	CTarget<CMultiChangeDisplay*> multiChangeTarget;
	double outerRadius = 0.0;
	CUIParam* uiParam = nullptr;
	CUIParamController* controller = nullptr;
	CColor pointerColor;
	// -1 before the first prepare pass, so that it builds the ramp.
	std::int32_t pointerColorRevision = -1;
	double zoneStart = 0.0;
	double zoneEnd = 0.0;
};

} // namespace zem
