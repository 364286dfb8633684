#pragma once

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CMinMax.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CColor;

// "ui:graph-sample-rate": one-pixel vertical lines on a frequency graph at half the processing
// rate and half the host rate, the highest frequencies the instance can represent. A line
// outside the graph's range is hidden. Events and prepareDraw run on the main thread; draw on a
// render thread, filling only the two regions placed before.
class CGraphSampleRate : public CView
{
public:
	// Main thread. Binds the monitor, names the colour and allocates the two regions.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. Binds the frequency range.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread. A new size moves the markers.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread. Places the markers when marked; always something to draw.
	bool prepareDraw() override;
	// Render thread.
	void draw(CSector& sector) override;

	// Main thread: the range ("min-max-update") or a rate ("update" of the monitor) changed.
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate(); ZEM_HANDLER_LINE(onMinMaxFreqUpdate)
	[[nodiscard]] virtual CErrorChain* onSampleRateUpdate(); ZEM_HANDLER_LINE(onSampleRateUpdate)

	// The two regions: the processing-rate marker, then the host-rate marker.
	std::int32_t markerRegion(int index) const { return index >= 0 && index < regions.count() ? regions[index] : -1; }

private:
	void placeMarker(std::int32_t region, double frequency);
	void markDirty();

	const CColor* markerColor = nullptr;
	CTarget<CMinMax*> minMaxFreq;
	bool isDirty = true;
	CArray<std::int32_t> regions;
	CTarget<CSampleRateMonitor*> sampleRateMonitor;
};

} // namespace zem
