#pragma once

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CMinMax.h"
#include "UI/CView.h"
#include "UI/Controls/CRuler.h"

#include <cstdint>

namespace zem {

class CColor;

// "ui:graph-log-lines": the background grid of a frequency/gain graph, one-pixel vertical lines
// at frequencies and horizontal lines at gains. Each axis takes its positions from a ruler
// ("ruler-freq", "ruler-gain": its marks but the fine ones, so the grid sits under the ruler's
// hairlines) or else from a range ("min-max-freq": a decade grid; "min-max-gain": "gain-step"
// apart). Positions follow change events, regions follow layout; both are rebuilt lazily in
// prepareDraw. Main thread, except draw (render threads), which only fills the prepared regions.
class CGraphLogLines : public CView
{
public:
	// Main thread. Reads the settings and names the line colour.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Binds the two ranges and the two rulers.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread. A new size rebuilds the regions, not the positions.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread. False when no line is to be drawn.
	bool prepareDraw() override;
	// Render thread.
	void draw(CSector& sector) override;

	// Main thread ("lines-update": a range or a ruler changed).
	[[nodiscard]] virtual CErrorChain* onLinesUpdate(); ZEM_HANDLER_LINE(onLinesUpdate)

	const CArray<double>& getFreqLines() const { return freqLines; }
	const CArray<double>& getGainLines() const { return gainLines; }
	const CArray<std::int32_t>& getActiveRegions() const { return activeRegions; }
	// How often the positions were computed (a resize alone must not).
	std::int32_t linesComputed = 0;

private:
	void computeLines();
	void computeFreqLines(CMinMax& range);
	void computeGainLines(CMinMax& range);
	void buildRegions();
	// Region of the pool slot for one line; false when the line is hidden at a border.
	bool placeLine(std::int32_t region, double position, bool isVertical);

	CArray<std::int32_t> regionPool;
	const CColor* lineColor = nullptr;
	double gainStep = 0.0;
	bool isHideBorderlines = false;
	CArray<std::int32_t> activeRegions;
	CArray<double> freqLines;
	CArray<double> gainLines;
	CTarget<CMinMax*> minMaxFreq;
	CTarget<CMinMax*> minMaxGain;
	CTarget<CRuler*> rulerFreq;
	CTarget<CRuler*> rulerGain;
	bool regionsDirty = true;
	bool linesDirty = true;
};

} // namespace zem
