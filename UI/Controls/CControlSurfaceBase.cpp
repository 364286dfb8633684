#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CColorSlotTable.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceBase");

namespace zem {

namespace {

constexpr double kTolerance = 1e-12;

bool isNearZero(double value)
{
	return std::fabs(value) <= kTolerance;
}

// "0x10", "#10" and "$10" are hexadecimal; anything that is no number reads as 0.
std::int32_t parseAutoTypeNumber(const CString& piece)
{
	return piece.trimmed().toInt(0);
}

} // namespace

std::int32_t CControlSurfaceStructs::paramRoleOf(const CString& shortName)
{
	static const char* const kNames[kParamRoleCount] = {"ui-param-count", "ui-param-xy", "ui-param-x", "ui-param-y",
		"ui-param-bw", "ui-param-dyn", "ui-param-filter-mode", "ui-param-prev-filter-mode", "ui-param-sel",
		"ui-param-hover", "ui-param-reset", "ui-param-freeform-drawing", "ui-param-hide-points"};
	for (std::int32_t role = 0; role < kParamRoleCount; ++role)
		if (shortName.equals(kNames[role]))
			return role;
	return -1;
}

CControlSurfaceBase::CControlSurfaceBase() = default;

CControlSurfaceBase::~CControlSurfaceBase()
{
	for (auto& node : selections)
		zemDelete(node.value);
}

// ---- Start-up ----

CErrorChain* CControlSurfaceBase::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	switchSelectionSet(CString());
	globalSettings.bind(this, CString("ui.global-settings"), CString(), nullptr, CString());
	globalSettings.setRequired(true);
	graph.bind(this, CString(), CString(), nullptr, CString("graph"));
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	colorSwatch.setRequired(true);
	palette.bind(this, CString("ui.palette"), CString(), nullptr, CString());
	palette.listenEvent(CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
	if (CAudioInterfaceClient* client = interfaceClient.get())
		undoGroup.init(client);
	bindRulers();
	readConfiguration();
	if (CErrorChain* error = setExportedStartValues())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	plotWidth = 0.001;
	plotHeight = 0.001;
	for (std::int32_t& region : drawRegions)
		region = addDrawRegion();
	isCrosshairShown = false;
	setColorSlotNames();
	readBandAutoTypes();
	scrollerBaseViewX.bind(this, CString(), CString(), nullptr, CString("scroller-base-view-x"));
	scrollerBaseViewY.bind(this, CString(), CString(), nullptr, CString("scroller-base-view-y"));
	scrollerBaseViewYAlt.bind(this, CString(), CString(), nullptr, CString("scroller-base-view-y-alt"));
	spectrumContainer.bind(this, CString(), CString(), nullptr, CString("spectrum-container"));
	listenObject(getFullName(), CString("on-csv-load"), CString("perform-csv-load"));
	listenObject(getFullName(), CString("on-csv-save"), CString("perform-csv-save"));
	return nullptr;
}

CErrorChain* CControlSurfaceBase::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The auto-scroll steps once per rendered frame.
	listenRenderEvent(CString("auto-scroll-timer"));
	postUpdateExportedReadouts();
	if (isZoomingEnabled)
	{
		zoomLabel.bind(this, CString(), CString(), nullptr, CString("zoom-in-label"));
		zoomLabel.setRequired(true);
	}
	if (CErrorChain* error = raiseEvent(CString("control-surface-ready"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("colorized-bands-enable-changed"), false), getFullName());
}

void CControlSurfaceBase::bindRulers()
{
	CStringList paths;
	getAttrString("ruler").split(paths, U' ', true, true);
	for (const CString* path : paths)
		rulers.addNew()->bind(this, *path, CString(), nullptr, CString());
}

void CControlSurfaceBase::readConfiguration()
{
	brushSizeHorizonSegment = getAttrDouble("brush-size-horizon-segment");
	brushSizeHoveredSegment = getAttrDouble("brush-size-hovered-segment");
	brushSizeSegment = getAttrDouble("brush-size-segment");
	freehandRightButtonDelta = getAttrDouble("freehand-right-button-delta");
	isCopyFreqToClipboard = getAttrBool("copy-freq-to-clipboard");
	isDblClickAddPoint = getAttrBool("is-dblclick-add-point");
	isDrawSegments = getAttrBool("is-draw-segments");
	isExportX = getAttrBool("is-export-x");
	isExportY = getAttrBool("is-export-y");
	isExportBW = getAttrBool("is-export-bw");
	isExportDyn = getAttrBool("is-export-dyn");
	isFreehandAllowed = getAttrBool("is-freehand-mode-allowed");
	isGainShown = getAttrBool("is-gain-shown");
	isReadoutPositionFixed = getAttrBool("is-readout-position-fixed");
	isScaleMultiplePoints = getAttrBool("is-scale-multiple-points");
	isSelectionAreaEnabled = getAttrBool("is-selection-area-enabled");
	isSimpleXYIgnoreMinMax = getAttrBool("is-simple-xy-ignore-minmax");
	isSimpleXYMode = getAttrBool("is-simple-xy-param-mode");
	isSnapAddBand = getAttrBool("is-snap-add-band");
	isSnapAddBandToCurrent = getAttrBool("is-snap-add-band-to-current");
	isSweepingEnabled = getAttrBool("is-sweeping-enabled");
	isZoomingEnabled = getAttrBool("is-zooming-enabled");
	maxDistToSegment = getAttrDouble("max-dist-to-segment");
	maxPointNumberShown = getAttrInt("max-point-number-shown");
	maxPointNumberShownGroups = getAttrInt("max-point-number-shown-groups");
	minDistToSegmentVertex = getAttrDouble("min-dist-to-segment-vertex");
	// Simple-xy layers are drawn freehand or not at all.
	if (isSimpleXYMode)
		isFreehandAllowed = true;
	isReadoutsDirty = true;
}

CErrorChain* CControlSurfaceBase::setExportedStartValues()
{
	const struct
	{
		const char* name;
		const char* text;
	} values[kExportedStartCount] = {{"curpos-active-color", "Default"}, {"curpos-alignment", "bottom"},
		{"curpos-band-sel", "-1"}, {"curpos-hide-labels", "1"}, {"curpos-hide-spectrum", "1"}, {"curpos-hide-values", "1"},
		{"curpos-hide-td-values", "1"}};
	for (const auto& value : values)
		if (CErrorChain* error = setAttrLiteral(CString(value.name), CString(value.text), true))
			return ZEM_PASS_UP(error);
	// No band is current until the readouts name one; the graph follows this through a doubler
	// and must not take band 0 from an empty value.
	return ZEM_PASS_UP(setAttrInt(CString("current-graph-point"), -1, true));
}

void CControlSurfaceBase::setColorSlotNames()
{
	CColorSlotTable* slots = getColorSlots();
	if (slots == nullptr)
		return;
	const CString names[kColorSlotCount] = {CString("/CSSelectBG"), CString("/CSSelectLine"), CString("/CSSegment"),
		getAttrString("segment-underlay-color"), CString("/CrosshairLine"), CString("/GraphCurrentLines"),
		getAttrString("colorized-bands-color-modifier")};
	for (std::int32_t slot = 0; slot < kColorSlotCount; ++slot)
		slots->setSlotName(slot, names[slot]);
}

// Triples of low x, high x and filter type; an incomplete last triple is ignored.
void CControlSurfaceBase::readBandAutoTypes()
{
	bandAutoTypes.clear();
	CStringList pieces;
	getAttrString("add-band-auto-types").split(pieces, U',', true, true);
	for (std::int32_t p = 0; p + 2 < pieces.count(); p += 3)
	{
		CBandAutoType* row = bandAutoTypes.add();
		row->lowX = parseAutoTypeNumber(*pieces[p]);
		row->highX = parseAutoTypeNumber(*pieces[p + 1]);
		row->filterType = parseAutoTypeNumber(*pieces[p + 2]);
	}
}

// ---- What other views ask ----

// Without a selection on the surface every element counts as selected.
bool CControlSurfaceBase::isSelectedParamElement(CUIParam* uiParam, std::int32_t element)
{
	if (selection == nullptr || selection->getPoints().isEmpty())
		return true;
	for (const CPointRef& ref : selection->getPoints())
	{
		const CLayerData* layer = getLayer(ref.layer);
		if (layer == nullptr || ref.point != element)
			continue;
		for (CUIParam* bound : layer->params)
			if (bound == uiParam)
				return true;
	}
	return false;
}

double CControlSurfaceBase::getBandColorValue(std::int32_t band)
{
	const CLayerData* layer = getLayer(currentLayer);
	if (layer == nullptr || band < 0 || band >= layer->points.count())
		return 0.0;
	return clampPosition(layer->points[band]->x);
}

// The selected bands of the current layer in selection order (bands switched off left out),
// then the extra index.
bool CControlSurfaceBase::updateCurrentGraphs(std::int32_t index, CArray<int>& currentSet, CArray<int>& previousSet)
{
	CArray<int> wanted;
	const CLayerData* layer = getLayer(currentLayer);
	if (selection != nullptr && layer != nullptr)
		for (const CPointRef& ref : selection->getPoints())
		{
			if (ref.layer != currentLayer)
				continue;
			CUIParam* mode = layer->param(kParamFilterMode);
			if (mode != nullptr && roundToInt32(mode->getValue(ref.point)[0]) == 0)
				continue;
			wanted.add(ref.point);
		}
	bool hasIndex = false;
	for (int band : wanted)
		hasIndex = hasIndex || band == index;
	if (index >= 0 && !hasIndex)
		wanted.add(index);
	bool same = wanted.count() == currentSet.count();
	for (int i = 0; same && i < wanted.count(); ++i)
		same = wanted[i] == currentSet[i];
	if (same)
		return false;
	previousSet = currentSet;
	currentSet = wanted;
	return true;
}

// ---- Layers ----

std::int32_t CControlSurfaceBase::registerLayer(const CString& name)
{
	const std::int32_t index = layers.count();
	layers.addNew()->name = name;
	return index;
}

CControlSurfaceStructs::CLayerData* CControlSurfaceBase::getLayer(std::int32_t index) const
{
	return index >= 0 && index < layers.count() ? layers[index] : nullptr;
}

std::int32_t CControlSurfaceBase::findLayerByName(const CString& name) const
{
	for (std::int32_t i = 0; i < layers.count(); ++i)
		if (layers[i]->name.equals(name))
			return i;
	return -1;
}

void CControlSurfaceBase::updateLayerActivity(std::int32_t layerIndex)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return;
	layer->inactive = false;
	for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode, kParamPrevFilterMode})
		if (layer->param(role) != nullptr && !layer->param(role)->isUIParamActive())
			layer->inactive = true;
	requestLayoutUpdate();
}

void CControlSurfaceBase::setLayerInactive(std::int32_t layerIndex)
{
	if (CLayerData* layer = getLayer(layerIndex))
		layer->inactive = true;
	requestLayoutUpdate();
}

void CControlSurfaceBase::requestLayoutUpdate()
{
	if (CViewArea* area = viewArea())
		area->requestAreaUpdate();
}

// ---- Points and coordinates ----

CControlSurfaceStructs::CPointData* CControlSurfaceBase::getPoint(const CPointRef& ref) const
{
	CLayerData* layer = getLayer(ref.layer);
	if (layer == nullptr || ref.point < 0 || ref.point >= layer->pointCount)
		return nullptr;
	return getPointData(*layer, ref.point);
}

CControlSurfaceStructs::CPointData* CControlSurfaceBase::getPointData(CLayerData& layer, std::int32_t index) const
{
	while (layer.points.count() <= index)
		layer.points.add(layer.defaultPoint);
	return layer.points[index];
}

double CControlSurfaceBase::clampPosition(double value)
{
	return std::clamp(value, 0.0, 1.0);
}

// False (the position is the value) in simple-xy mode without ranges, or when the range or the
// parameter is missing.
bool CControlSurfaceBase::axisMapping(std::int32_t axis, std::int32_t layerIndex, CAxisMapping& map) const
{
	CLayerData* layer = getLayer(layerIndex);
	if ((isSimpleXYMode && isSimpleXYIgnoreMinMax) || layer == nullptr)
		return false;
	map.range = axis == 0 ? layer->minMaxX.get() : layer->minMaxY.get();
	CUIParam* uiParam = layer->param(kParamXY);
	std::int32_t valueIndex = axis;
	if (uiParam == nullptr)
	{
		uiParam = layer->param(axis == 0 ? kParamX : kParamY);
		valueIndex = 0;
	}
	if (map.range == nullptr || uiParam == nullptr)
		return false;
	map.d0 = uiParam->convertNormToDisplayValue(valueIndex, 0.0);
	map.d1 = uiParam->convertNormToDisplayValue(valueIndex, 1.0);
	return true;
}

double CControlSurfaceBase::positionToNorm(std::int32_t axis, std::int32_t layerIndex, double position) const
{
	CAxisMapping map;
	if (!axisMapping(axis, layerIndex, map))
		return position;
	const double lo = map.range->minValue;
	const double hi = map.range->maxValue;
	const double power = map.range->effectivePower();
	double v = lo;
	if (!(map.range->isLog && (lo <= 0.0 || hi <= 0.0)))
	{
		if (CMinMax::isWarping(power))
			position = std::pow(position, 1.0 / power);
		v = map.range->isLog ? std::exp(std::log(hi / lo) * position + std::log(lo)) : lo + (hi - lo) * position;
	}
	if (!map.range->isLog)
		return isNearZero(map.d1 - map.d0) ? 0.0 : (v - map.d0) / (map.d1 - map.d0);
	return map.d0 > 0.0 && map.d1 > 0.0 && v > 0.0 ? std::log(v / map.d0) / std::log(map.d1 / map.d0) : 0.0;
}

double CControlSurfaceBase::normToPosition(std::int32_t axis, std::int32_t layerIndex, double norm) const
{
	CAxisMapping map;
	if (!axisMapping(axis, layerIndex, map))
		return norm;
	const double d0 = map.d0;
	const double d1 = map.d1;
	double v = d0 + (d1 - d0) * norm;
	if (map.range->isLog)
		v = d0 > 0.0 && d1 > 0.0 ? std::exp(std::log(d1 / d0) * norm + std::log(d0)) : d0;
	const double lo = map.range->minValue;
	const double hi = map.range->maxValue;
	double base = 0.0;
	if (!map.range->isLog)
		base = isNearZero(hi - lo) ? 0.0 : (v - lo) / (hi - lo);
	else if (lo > 0.0 && hi > 0.0 && v > 0.0)
		base = std::log(v / lo) / std::log(hi / lo);
	const double power = map.range->effectivePower();
	if (!CMinMax::isWarping(power))
		return base;
	return base < 0.0 ? 0.0 : std::pow(base, power);
}

CErrorChain* CControlSurfaceBase::getPointCount(
	std::int32_t layerIndex, std::int32_t& count, std::int32_t& maximum, std::int32_t group) const
{
	count = 0;
	maximum = 0;
	const CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return nullptr;
	if (CUIParam* counter = layer->param(kParamCount))
	{
		count = roundToInt32(counter->getValue(0, group)[0]);
		maximum = roundToInt32(counter->getMaxValue(0));
		return nullptr;
	}
	if (!isSimpleXYMode)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
	for (EParamRole role : {kParamXY, kParamX, kParamY})
		if (CUIParam* uiParam = layer->param(role))
		{
			count = uiParam->getElementCount(group);
			break;
		}
	maximum = 999;
	return nullptr;
}

// ---- Points following their parameters ----

CErrorChain* CControlSurfaceBase::onLayerParamChange(
	std::int32_t layerIndex, CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || uiParam == nullptr)
		return nullptr;
	// The surface writes the hover parameter itself.
	if (uiParam == layer->param(kParamHover))
		return nullptr;
	if (uiParam == layer->param(kParamFreeformDrawing))
	{
		layer->freeformOn = uiParam->getValue(0)[0] > 0.5;
		requestLayoutUpdate();
		return nullptr;
	}
	if (uiParam == layer->param(kParamHidePoints))
	{
		layer->hidePoints = uiParam->getValue(0)[0] > 0.5;
		if (layer->hidePoints && selection != nullptr)
			selection->clear();
		requestLayoutUpdate();
		return nullptr;
	}
	updateSelectionKey(layerIndex, *layer);
	if (uiParam == layer->param(kParamCount))
	{
		if (CErrorChain* error = setPointCount(layerIndex, roundToInt32(uiParam->getValue(0)[0])))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CUIParam* sel = layer->param(kParamSelection))
			return ZEM_PASS_UP_OBJ(onLayerParamChange(layerIndex, sel, 0, 0), getFullName());
		return nullptr;
	}
	if (isSimpleXYMode)
	{
		std::int32_t n = 0;
		std::int32_t maximum = 0;
		if (CErrorChain* error = getPointCount(layerIndex, n, maximum, -1))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = setPointCount(layerIndex, n))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (uiParam == layer->param(kParamSelection))
		return ZEM_PASS_UP_OBJ(followSelectionParam(layerIndex, uiParam), getFullName());

	std::int32_t from = 0;
	std::int32_t to = layer->pointCount;
	if (count < 1)
		to = std::max(layer->pointCount, uiParam->getElementCount());
	else if (first >= 0 && first + count <= layer->pointCount)
	{
		from = first;
		to = first + count;
	}
	if (uiParam == layer->param(kParamFilterMode))
		readFilterTypes(*layer, uiParam, from, to);
	bool changed = false;
	for (std::int32_t i = from; i < to; ++i)
	{
		isSimpleXYPending = false;
		readPointFromParams(CPointRef{layerIndex, i}, uiParam, changed);
	}
	postUpdateExportedReadouts();
	updatePointOrder(layerIndex);
	requestLayoutUpdate();
	updateScrollOffsets();
	return nullptr;
}

void CControlSurfaceBase::updateSelectionKey(std::int32_t layerIndex, const CLayerData& layer)
{
	if (!layer.editable || layerIndex != currentLayer)
		return;
	CUIParam* key = isSimpleXYMode ? layer.param(kParamXY) : layer.param(kParamX);
	if (key == nullptr || key->getBridge() == nullptr)
		return;
	switchSelectionSet(CString("Group=") + CString::fromInt(key->getGroup()) + ",Bridge=" + key->getBridge()->getFullName());
}

CErrorChain* CControlSurfaceBase::followSelectionParam(std::int32_t layerIndex, CUIParam* uiParam)
{
	if (selection == nullptr)
		return nullptr;
	const std::int32_t band = roundToInt32(uiParam->getValue(0)[0]);
	if (band != 0)
		selection->setPendingPoint(CPointRef{layerIndex, band - 1});
	else if (selection->getCurrentPoint().layer == layerIndex)
		selection->setCurrentPoint(CPointRef{});
	return nullptr;
}

void CControlSurfaceBase::readFilterTypes(CLayerData& layer, CUIParam* uiParam, std::int32_t from, std::int32_t to)
{
	for (std::int32_t i = from; i < to; ++i)
	{
		const std::int32_t type = roundToInt32(uiParam->getValue(i)[0]);
		CPointData* point = getPointData(layer, i);
		if (point->filterType != type)
			point->filterType = type;
	}
}

void CControlSurfaceBase::readPointFromParams(const CPointRef& ref, CUIParam* uiParam, bool& changed)
{
	CLayerData* layer = getLayer(ref.layer);
	if (layer == nullptr || ref.point < 0 || ref.point >= layer->pointCount)
		return;
	CPointData& point = *getPointData(*layer, ref.point);
	const auto reads = [&](EParamRole role) {
		CUIParam* bound = layer->param(role);
		return bound != nullptr && (uiParam == nullptr || uiParam == bound) ? bound : nullptr;
	};
	if (CUIParam* xy = reads(kParamXY))
	{
		const CUIParamValues norm = xy->getNormValue(ref.point);
		point.rawX = normToPosition(0, ref.layer, norm[0]);
		point.x = clampPosition(point.rawX);
		point.rawY = normToPosition(1, ref.layer, norm[1]);
		point.y = clampPosition(point.rawY);
		changed = true;
	}
	if (CUIParam* x = reads(kParamX))
	{
		point.rawX = normToPosition(0, ref.layer, x->getNormValue(ref.point)[0]);
		point.x = clampPosition(point.rawX);
		changed = true;
	}
	if (CUIParam* y = reads(kParamY))
	{
		point.rawY = normToPosition(1, ref.layer, y->getNormValue(ref.point)[0]);
		point.y = clampPosition(point.rawY);
	}
	if (CUIParam* bandwidth = reads(kParamBandwidth))
		point.bandwidth = bandwidth->getNormValue(ref.point)[0];
	if (CUIParam* dynamics = reads(kParamDynamics))
		point.dynamics = dynamics->getNormValue(ref.point)[0];
}

CErrorChain* CControlSurfaceBase::setPointCount(std::int32_t layerIndex, std::int32_t count)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || count == layer->pointCount)
		return nullptr;
	const std::int32_t before = layer->pointCount;
	layer->pointCount = count;
	if (count > before)
		for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics})
			if (CUIParam* uiParam = layer->param(role))
				if (CErrorChain* error = onLayerParamChange(layerIndex, uiParam, before, count - before))
					return ZEM_PASS_UP_OBJ(error, getFullName());
	updatePointOrder(layerIndex);
	requestLayoutUpdate();
	return nullptr;
}

void CControlSurfaceBase::setLayerPoints(std::int32_t layerIndex, const CPtrList<CPointData>& newPoints)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return;
	CPtrList<CPointData> made = newPoints;
	for (std::int32_t i = 0; i < std::min(made.count(), layer->points.count()); ++i)
	{
		CPointData& point = *made[i];
		const CPointData& old = *layer->points[i];
		if (!point.fixedX)
		{
			point.x = old.x;
			point.rawX = old.rawX;
		}
		if (!point.fixedY)
		{
			point.y = old.y;
			point.rawY = old.rawY;
		}
		point.filterType = old.filterType;
		point.dragRecord = old.dragRecord;
	}
	layer->points = std::move(made);
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	isReadoutsDirty = true;
	invalidate();
	if (selection != nullptr && getPoint(selection->getCurrentPoint()) != nullptr)
		selection->add(selection->getCurrentPoint());
	refreshLayer(layerIndex);
}

void CControlSurfaceBase::updatePointOrder(std::int32_t layerIndex)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return;
	layer->order.clear();
	for (std::int32_t i = 0; i < layer->pointCount; ++i)
		layer->order.add(i);
	if (!layer->sorted)
		return;
	const bool byY = layer->vertical;
	std::stable_sort(layer->order.begin(), layer->order.end(), [&](int a, int b) {
		const CPointData* pa = getPointData(*layer, a);
		const CPointData* pb = getPointData(*layer, b);
		return byY ? pa->y < pb->y : pa->x < pb->x;
	});
}

void CControlSurfaceBase::refreshLayer(std::int32_t layerIndex)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return;
	updatePointOrder(layerIndex);
	for (EParamRole role : {kParamCount, kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode,
			 kParamPrevFilterMode})
		if (CUIParam* uiParam = layer->param(role))
			CErrorChain::logAndRelease(onLayerParamChange(layerIndex, uiParam, 0, 0));
	requestLayoutUpdate();
}

// ---- Selection and readouts ----

void CControlSurfaceBase::switchSelectionSet(const CString& key)
{
	CControlSurfaceSelection*& found = selections[key];
	if (found == nullptr)
		found = zemNew<CControlSurfaceSelection>();
	selection = found;
	selectionKey = key;
}

void CControlSurfaceBase::postUpdateExportedReadouts()
{
	isReadoutsDirty = true;
	if (isReadoutUpdatePosted)
		return;
	isReadoutUpdatePosted = true;
	CAttrMap params;
	postBridgedEvent(getFullName(), CString("update-exported-readouts"), params);
}

} // namespace zem
