#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CMinMax.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/Controls/CRulerArea.h"

#include <cstdint>

namespace zem {

class CColor;
class CFontObject;

// The scale along one edge of another view (the ruled view: a meter, the spectrum, a graph):
// hairlines at the scale's marks and caption labels beside them, in a child label area. Meters
// and graphs map their values through `scale` so that they sit under its marks. Follows its
// min/max range, the ruled view's area, its titles and its settings by laying itself out again.
// Main thread, except draw (renderer threads), which reads only what the last pass left.
class CRuler : public CView, public CUIParamUpdateHandler
{
public:
	// A hairline's base point in window pixels.
	struct CPoint
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
	};

	CRuler();
	~CRuler() override;

	// Main thread. Reads the settings, binds the targets and the two UI-parameter slots.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Binds the titles and raises "ruler-ready".
	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread. The view's step, then the layout pass.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread. Resolves the hairline colour; false without hairlines.
	bool prepareDraw() override;
	// Renderer thread. Draws the hairlines of the last pass.
	void draw(CSector& sector) override;
	// Main thread. The scale slot requests a layout, the stepping slot replaces the table.
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

	// Main thread. Attribute handlers.
	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& value); ZEM_HANDLER_LINE(attrFontName)
	[[nodiscard]] virtual CErrorChain* attrLabelFormat(CAttrValue& value); ZEM_HANDLER_LINE(attrLabelFormat)
	[[nodiscard]] virtual CErrorChain* attrLabelShift(CAttrValue& value); ZEM_HANDLER_LINE(attrLabelShift)
	[[nodiscard]] virtual CErrorChain* attrLabelSize(CAttrValue& value); ZEM_HANDLER_LINE(attrLabelSize)
	[[nodiscard]] virtual CErrorChain* attrMinMax(CAttrValue& value); ZEM_HANDLER_LINE(attrMinMax)
	[[nodiscard]] virtual CErrorChain* attrRulerStepping(CAttrValue& value); ZEM_HANDLER_LINE(attrRulerStepping)
	// Main thread. Outside maxed mode the pointer over the ruler shows the end readouts; the
	// ruler runs no commands of its own and takes no "hover" state.
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	// Main thread. Event handlers. "hover-update-timer": in maxed mode, whether the pointer is
	// near an end readout (the readouts there have no area of the ruler's to enter).
	[[nodiscard]] virtual CErrorChain* onHoverUpdateTimer(); ZEM_HANDLER_LINE(onHoverUpdateTimer)
	// "readout-editbox-shown" / "-hidden": the end readouts stay shown while one is edited.
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxShown(); ZEM_HANDLER_LINE(onReadoutEditboxShown)
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxHidden(); ZEM_HANDLER_LINE(onReadoutEditboxHidden)
	[[nodiscard]] virtual CErrorChain* onTitlesUpdate(); ZEM_HANDLER_LINE(onTitlesUpdate)
	// "update-hint": the hint names the channels of the routing labels.
	[[nodiscard]] virtual CErrorChain* onUpdateHint(); ZEM_HANDLER_LINE(onUpdateHint)
	[[nodiscard]] virtual CErrorChain* onUpdateRuler(); ZEM_HANDLER_LINE(onUpdateRuler)

	// Main thread. The layout pass; run from handleViewAreaUpdate.
	[[nodiscard]] CErrorChain* layoutRuler();
	// Main thread. Every non-fine mark's window coordinate along the axis, levels ascending.
	std::int32_t getGridPositions(CArray<double>& out) const;
	// Rows of "fine/medium/coarse" separated by blanks ("%" after a number: percent of the
	// range); false (and an empty table) unless every row has one to three numbers… two of which
	// make fine and medium alike.
	static bool parseRulerStepping(const CString& text, CArray<CRulerSteppingRow>& rows);
	// Main thread. Queues a layout pass; several before the next layout make one.
	void requestLayout();

	CTarget<CValueList*> routingLabels;
	const CColor* hairlineColor = nullptr;
	CTreeMap<std::int32_t, CArray<CPoint>> hairlinePoints;
	CTreeMap<std::int32_t, CArray<double>> gridPositions;
	CArray<std::int32_t> hairlineLengths;
	CString hintTemplate;
	CTarget<CUpdateTimer*> hoverTimer;
	bool isPositionedByOwner = false;
	bool isExportChannelsToHint = false;
	bool isHairlineInward = false;
	bool isLabelReadouts = false;
	bool isMaxed = false;
	bool isShowHairlines = false;
	bool isEditing = false;
	bool isHovered = false;
	bool isShowLabels = false;
	bool isChannelLabels = false;
	bool isVertical = true;
	CTarget<CRulerArea*> labelArea;
	CFontObject* font = nullptr;
	CString labelReadoutTag;
	double labelShift = 0.0;
	std::int32_t labelTextAlign = 0;
	CStringList readoutTitles;
	double maxedReadoutHoverThreshold = 0.0;
	double maxedReadoutOffsetInside = 0.0;
	double maxedReadoutOffsetMax = 0.0;
	double maxedReadoutOffsetMin = 0.0;
	double maxedReadoutWidthIncr = 0.0;
	CTarget<CMinMax*> range;
	CTarget<CView*> readoutMax;
	CTarget<CView*> readoutMaxTitle;
	CTarget<CView*> readoutMin;
	CTarget<CView*> readoutMinTitle;
	CArray<CView*> labelReadouts;
	CTarget<CView*> ruledView;
	CRulerScale scale;
	double rulerSize = 0.0;
	std::int32_t scaleSlot = -1;
	std::int32_t steppingSlot = -1;
	// Captions and label readouts made, and readout titles set, by layout passes so far (a pass
	// with unchanged labels adds to none of them).
	std::int32_t captionsCreated = 0;
	std::int32_t labelReadoutsCreated = 0;
	std::int32_t readoutTitlesSet = 0;

private:
	void placeMarks(const CAreaRect& total, const CAreaRect& clip, double bx, double by);
	void fitCaptions(CRulerArea& area, double s);
	bool isShortForm(double bw, double s) const;
	[[nodiscard]] CErrorChain* matchLabelReadouts();
	[[nodiscard]] CErrorChain* placeLabels(CRulerArea* area, const CAreaRect& total, const CAreaRect& clip, double s);
	[[nodiscard]] CErrorChain* placeReadout(std::int32_t j, const CString& text, double x, double y, double bw,
		double bh, bool visible);
	// Places the end readout of a label at maxPos or farPos; true when it is to be shown.
	bool placeEndReadout(double position, double x, double y, double bw, double s);
	// The label box's top-left corner for a box starting at `along` on the axis.
	void labelBoxCorner(double along, const CAreaRect& clip, double s, double& x, double& y) const;
	bool isOutsideRuled(double x, double y, double bw, double bh, const CAreaRect& total) const;
	static bool isNearView(CView* view, double x, double y, double t);
	double snapToMark(double position) const;
	bool isInsideClip(double a, const CAreaRect& clip) const;
	static CString chooseForm(const CString& text, bool shortForm);
};

} // namespace zem
