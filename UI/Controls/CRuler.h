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
	// Main thread. Event handlers; the readout and hint ones do nothing until rulers get readouts.
	[[nodiscard]] virtual CErrorChain* onHoverUpdateTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxShown() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxHidden() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTitlesUpdate(); ZEM_HANDLER_LINE(onTitlesUpdate)
	[[nodiscard]] virtual CErrorChain* onUpdateHint() { return nullptr; }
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
	// Captions made by layout passes so far (a pass with unchanged labels makes none).
	std::int32_t captionsCreated = 0;

private:
	void placeMarks(const CAreaRect& total, const CAreaRect& clip, double bx, double by);
	void fitCaptions(CRulerArea& area, double s);
	bool isShortForm(double bw, double s) const;
	void placeCaptions(CRulerArea& area, const CAreaRect& total, const CAreaRect& clip, double s);
	double snapToMark(double position) const;
	bool isInsideClip(double a, const CAreaRect& clip) const;
	static CString chooseForm(const CString& text, bool shortForm);
};

} // namespace zem
