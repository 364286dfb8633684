// Freeform drawing of the curve surface: a layer's xy pairs switched between a few control points
// and a dense, evenly spaced curve that the user draws over freehand.
#include "UI/Controls/CControlSurfaceBase.h"

#include "Audio/CCurveWeights.h"
#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceBase");

namespace zem {

namespace {

// The resampler's sub-steps per column of curve length: enough for a smooth curve, cheap enough
// for a switch of a thousand points.
constexpr double kFreeformDensity = 0.5;

// The pairs on a smooth curve through the old ones, one per cell, evenly spaced over x.
void resampleFreeformPairs(CArray<CUIParamValues>& pairs, std::int32_t cells)
{
	const std::int32_t m = pairs.count();
	CArray<double> xs;
	CArray<double> ys;
	CArray<double> out;
	xs.setCount(m);
	ys.setCount(m);
	out.setCount(cells);
	for (std::int32_t i = 0; i < m; ++i)
	{
		xs[i] = pairs[i][0];
		ys[i] = pairs[i][1];
	}
	CCurveWeights weights;
	weights.init(cells, false, kFreeformDensity);
	resampleCurve(weights, xs.items(), ys.items(), m, out.items(), cells, 0.0, 1);
	pairs.setCount(cells);
	for (std::int32_t k = 0; k < cells; ++k)
		pairs[k] = CUIParamValues(static_cast<double>(k) / (cells - 1), out[k]);
}

// Drops every pair that lies nearer than threshold to the line through its neighbours; a
// dropped pair's successor is tested against the same left neighbour. The ends stay.
void thinFreeformPairs(CArray<CUIParamValues>& pairs, double threshold)
{
	std::int32_t i = 0;
	while (i + 2 < pairs.count())
	{
		const CUIParamValues& a = pairs[i];
		const CUIParamValues& b = pairs[i + 1];
		const double dx = pairs[i + 2][0] - a[0];
		const double dy = pairs[i + 2][1] - a[1];
		// Coinciding neighbours give no line (a NaN distance): the middle pair stays.
		const double distance = std::fabs((a[1] - b[1]) * dx - (a[0] - b[0]) * dy) / std::sqrt(dx * dx + dy * dy);
		if (threshold > distance)
			pairs.removeAt(i + 1);
		else
			++i;
	}
}

} // namespace

CErrorChain* CControlSurfaceBase::setFreeformDrawing(std::int32_t layerIndex, bool isOn)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || layer->freeformOn == isOn)
		return nullptr;
	layer->freeformOn = isOn;
	requestLayoutUpdate();
	// The points are about to be replaced: no band stays selected.
	if (selection != nullptr)
		selection->clear(true);
	CUIParam* xy = layer->param(kParamXY);
	CUIParam* freeform = layer->param(kParamFreeformDrawing);
	undoGroup.addUIParam(xy);
	undoGroup.addUIParam(freeform);
	if (freeform != nullptr)
		freeform->setValue(0, -1, CUIParamValues(isOn ? 1.0 : 0.0));
	std::int32_t count = 0;
	std::int32_t maximum = 0;
	if (CErrorChain* error = getPointCount(layerIndex, count, maximum, -1))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (xy != nullptr)
	{
		CArray<CUIParamValues> pairs;
		pairs.setCount(std::max(count, 0));
		for (std::int32_t i = 0; i < pairs.count(); ++i)
			pairs[i] = xy->getNormValue(i, -1);
		if (isOn)
			resampleFreeformPairs(pairs, std::clamp(layer->freeformPointCount, 2, kMaxFreeformPoints));
		else
			thinFreeformPairs(pairs, layer->freeformDistanceThreshold);
		xy->setValueList(0, pairs.count(), pairs.items(), true, -1);
	}
	undoGroup.commit(CString("Freeform drawing mode toggle"));
	return nullptr;
}

} // namespace zem
