/*
 * Keeps the points of a curve surface in step with the parameters behind them, in both directions.
 * Parameter changes arrive in onLayerParamChange, which updates point count, positions, order and,
 * in glued mode, the curve weights. Edits run the other way: markPointMoved and the pending moves
 * collect them, commitPendingMoves turns them into queued values and writeValueRuns writes these
 * out in runs. Points are named by layer and index, so a removal or a simple-xy sort has to clear
 * or remap hover, grab and selection. init must run before initChilds, because it reads the
 * attributes and makes the selection set that later steps use.
 */
#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "Other/CPixelOp.h"
#include "UI/CColorSlotTable.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CGraph.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceBase");

namespace zem {

namespace {

constexpr double kTolerance = 1e-12;

// Guards the divisions below against a span that is zero but for rounding.
bool isNearZero(double value)
{
	return std::fabs(value) <= kTolerance;
}

// "0x10", "#10" and "$10" are hexadecimal; anything that is no number reads as 0.
std::int32_t parseAutoTypeNumber(const CString& piece)
{
	return piece.trimmed().toInt(0);
}

// Linear search, meant for short lists such as layer indices; the order in which values were first
// added is kept.
void addOnce(CArray<int>& list, int value)
{
	for (int item : list)
		if (item == value)
			return;
	list.add(value);
}

} // namespace

// Maps an attribute name to its role by its position in the table, so "ui-param-x" gives 2. A name
// that is not in the table gives -1, which callers have to test before using it as a role.
std::int32_t CControlSurfaceStructs::paramRoleOf(const CString& shortName)
{
	// The position is the role value: this order has to match the role enumeration, or parameters
	// would be bound under the wrong role.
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
	// The map owns the selection sets made in switchSelectionSet; the selection member just points
	// at one of them and must not be deleted on its own.
	for (auto& node : selections)
		zemDelete(node.value);
}

// ---- Start-up ----

CErrorChain* CControlSurfaceBase::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Creates the first selection set, so that selection is no longer null for the rest of the
	// start-up.
	if (CErrorChain* error = switchSelectionSet())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	globalSettings.bind(this, CString("ui.global-settings"), CString(), nullptr, CString());
	globalSettings.setRequired(true);
	graph.bind(this, CString(), CString(), nullptr, CString("graph"));
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	colorSwatch.bind(this, CString(), CString(), nullptr, CString("color-swatch"));
	colorSwatch.setRequired(true);
	palette.bind(this, CString("ui.palette"), CString(), nullptr, CString());
	palette.listenEvent(CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
	// The client may not resolve here; the undo group is then left without one and start-up still
	// goes on.
	if (CAudioInterfaceClient* client = interfaceClient.get())
		undoGroup.init(client);
	bindRulers();
	// Has to come before initChilds, which tests isZoomingEnabled, and before drawing or hit tests
	// that use the distances read here.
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
	// The sweep and the zoom label are set up before the ready event goes out, so a listener that
	// reacts at once finds them in place.
	if (CErrorChain* error = sweep.init(this))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The auto-scroll steps once per rendered frame.
	listenRenderEvent(CString("auto-scroll-timer"));
	// Posts the readout update instead of computing it here; calls that follow while it is still
	// posted are merged into it.
	postUpdateExportedReadouts();
	if (isZoomingEnabled)
	{
		// The label is bound and required just for surfaces with zooming switched on; others may
		// leave it out of their layout.
		zoomLabel.bind(this, CString(), CString(), nullptr, CString("zoom-in-label"));
		zoomLabel.setRequired(true);
	}
	// If a listener of the ready event fails, the colorized-bands event is not raised and the
	// error goes up.
	if (CErrorChain* error = raiseEvent(CString("control-surface-ready"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("colorized-bands-enable-changed"), false), getFullName());
}

void CControlSurfaceBase::bindRulers()
{
	// The attribute holds the ruler paths separated by spaces; each piece gets its own bound
	// reference, in the order written.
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
	// The attributes above decide what the readouts export, so what was exported before no longer
	// counts.
	isReadoutsDirty = true;
}

CErrorChain* CControlSurfaceBase::setExportedStartValues()
{
	// Texts are set as literals in table order, and the first one that fails ends the start-up
	// with its error.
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
	// The position in this array is the slot number, so drawing code that picks a slot by number
	// depends on this order. Two of the names come from attributes, which lets a layout recolor
	// the segment underlay and the colorized bands.
	const CString names[kColorSlotCount] = {CString("/CSSelectBG"), CString("/CSSelectLine"), CString("/CSSegment"),
		getAttrString("segment-underlay-color"), CString("/CrosshairLine"), CString("/GraphCurrentLines"),
		getAttrString("colorized-bands-color-modifier")};
	for (std::int32_t slot = 0; slot < kColorSlotCount; ++slot)
		slots->setSlotName(slot, names[slot]);
}

// Triples of low x, high x and filter type; an incomplete last triple is ignored.
void CControlSurfaceBase::readBandAutoTypes()
{
	// Emptied first, so a second call replaces the rows instead of appending to them.
	bandAutoTypes.clear();
	CStringList pieces;
	getAttrString("add-band-auto-types").split(pieces, U',', true, true);
	// The test on p + 2 keeps an incomplete triple out: with 7 pieces the rows start at 0 and 3,
	// and at 6 the test 8 < 7 ends the loop.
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
	return selection == nullptr || selection->isSelectedParamElement(uiParam, element);
}

// The color of a band follows its horizontal position, held within 0 to 1. A band without point
// data gives 0. The test is against the point data made so far, which can be more than the layer's
// pointCount after bands were removed.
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
	// Built in a local list first, so that currentSet and previousSet stay untouched when nothing
	// changed and the caller gets false.
	CArray<int> wanted;
	const CLayerData* layer = getLayer(currentLayer);
	if (selection != nullptr && layer != nullptr)
		for (const CPointRef& ref : selection->getPoints())
		{
			if (ref.layer != currentLayer)
				continue;
			// A layer without a filter mode parameter has no way to switch a band off, so its
			// selected points are all taken.
			CUIParam* mode = layer->param(kParamFilterMode);
			if (mode != nullptr && roundToInt32(mode->getValue(ref.point)[0]) == 0)
				continue;
			wanted.add(ref.point);
		}
	bool hasIndex = false;
	for (int band : wanted)
		hasIndex = hasIndex || band == index;
	// A negative index adds nothing, and a band already taken from the selection is not listed
	// twice.
	if (index >= 0 && !hasIndex)
		wanted.add(index);
	// Order counts as well as content: bands 1, 2 against 2, 1 is a change and returns true.
	bool same = wanted.count() == currentSet.count();
	for (int i = 0; same && i < wanted.count(); ++i)
		same = wanted[i] == currentSet[i];
	if (same)
		return false;
	// The old set has to be saved before it is overwritten on the next line.
	previousSet = currentSet;
	currentSet = wanted;
	return true;
}

// ---- Layers ----

std::int32_t CControlSurfaceBase::registerLayer(const CString& name)
{
	// The index is the layer's place in the list. Point references, the queues and the selection
	// store it, so a layer's place must not change while they are in use.
	const std::int32_t index = layers.count();
	layers.addNew()->name = name;
	return index;
}

// Gives null for an index out of range, -1 included, so callers can pass the layer of an empty
// reference without testing it first.
CControlSurfaceStructs::CLayerData* CControlSurfaceBase::getLayer(std::int32_t index) const
{
	return index >= 0 && index < layers.count() ? layers[index] : nullptr;
}

// With two layers of the same name the one registered first is found; -1 means there is none.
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
	// Worked out afresh on each call: one inactive parameter among these roles is enough to switch
	// the layer off, while a role that is not bound has no say.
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
	// Null for a reference past pointCount, even when older point data still exists there.
	// getPointData does not make that test, so go through here when a reference may be stale.
	CLayerData* layer = getLayer(ref.layer);
	if (layer == nullptr || ref.point < 0 || ref.point >= layer->pointCount)
		return nullptr;
	return getPointData(*layer, ref.point);
}

// Point data is made on demand: asking for index 5 in a list of 3 adds three copies of the layer's
// default point. The index must not be negative, as the loop would not run and the list would be
// read with it directly.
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
	// Two scales meet here: range is the span of values the surface shows along the axis, while d0
	// and d1 are the display values at the parameter's own ends 0 and 1.
	map.range = axis == 0 ? layer->minMaxX.get() : layer->minMaxY.get();
	// A combined xy parameter comes first and holds x as value 0 and y as value 1; a separate x or
	// y parameter has its one value at index 0.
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

// Turns a place on the surface into a normalized parameter value by way of the display value.
// Linear example without a power: the surface shows -10 to 10, the parameter spans -20 to 20, so
// position 0.75 is display value 5 and (5 + 20) / 40 = 0.625. Logarithmic example: 10 to 1000
// shown, parameter 10 to 100000, so position 0.5 is 100 and gives 0.25.
double CControlSurfaceBase::positionToNorm(std::int32_t axis, std::int32_t layerIndex, double position) const
{
	CAxisMapping map;
	if (!axisMapping(axis, layerIndex, map))
		return position;
	const double lo = map.range->minValue;
	const double hi = map.range->maxValue;
	const double power = map.range->effectivePower();
	double v = lo;
	// A logarithmic range needs both limits above zero; otherwise the position is ignored and the
	// lower limit stands in as the value.
	if (!(map.range->isLog && (lo <= 0.0 || hi <= 0.0)))
	{
		// Undoes the power that normToPosition applies last. With a warping power of 2, position
		// 0.25 becomes 0.5 here, and 0.5 squared is 0.25 again on the way back.
		if (CMinMax::isWarping(power))
			position = std::pow(position, 1.0 / power);
		v = map.range->isLog ? std::exp(std::log(hi / lo) * position + std::log(lo)) : lo + (hi - lo) * position;
	}
	// A parameter whose ends coincide has no slope to divide by, so its norm is 0. The result is
	// not clamped: a range wider than the parameter can give values below 0 or above 1.
	if (!map.range->isLog)
		return isNearZero(map.d1 - map.d0) ? 0.0 : (v - map.d0) / (map.d1 - map.d0);
	return map.d0 > 0.0 && map.d1 > 0.0 && v > 0.0 ? std::log(v / map.d0) / std::log(map.d1 / map.d0) : 0.0;
}

// The inverse of positionToNorm: with the linear example there, norm 0.625 is display value 5 and
// (5 + 10) / 20 gives position 0.75. A value outside the shown range comes back below 0 or above
// 1, which is why points keep a raw position beside the clamped one.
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
	// Stays 0 for a logarithmic range with a limit or value that is not above zero, where no
	// logarithm exists.
	double base = 0.0;
	if (!map.range->isLog)
		base = isNearZero(hi - lo) ? 0.0 : (v - lo) / (hi - lo);
	else if (lo > 0.0 && hi > 0.0 && v > 0.0)
		base = std::log(v / lo) / std::log(hi / lo);
	const double power = map.range->effectivePower();
	if (!CMinMax::isWarping(power))
		return base;
	// A negative base raised to a fractional power is not a number, so values below the range are
	// pinned to 0 here. Without a warping power they keep their negative position.
	return base < 0.0 ? 0.0 : std::pow(base, power);
}

CErrorChain* CControlSurfaceBase::getPointCount(
	std::int32_t layerIndex, std::int32_t& count, std::int32_t& maximum, std::int32_t group) const
{
	// Both results are zeroed before the first return, so an unknown layer reads as an empty one,
	// without an error.
	count = 0;
	maximum = 0;
	const CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return nullptr;
	// A count parameter, when bound, decides both the number of points and the maximum, in
	// simple-xy mode too.
	if (CUIParam* counter = layer->param(kParamCount))
	{
		count = roundToInt32(counter->getValue(0, group)[0]);
		maximum = roundToInt32(counter->getMaxValue(0));
		return nullptr;
	}
	// In simple-xy mode the length of the value list can stand in for the counter; in the normal
	// mode there is nothing to take the count from.
	if (!isSimpleXYMode)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
	// The first bound role decides; the others are not compared with it.
	for (EParamRole role : {kParamXY, kParamX, kParamY})
		if (CUIParam* uiParam = layer->param(role))
		{
			count = uiParam->getElementCount(group);
			break;
		}
	// There is no counter to ask for a limit here, so a fixed maximum is reported.
	maximum = 999;
	return nullptr;
}

// ---- Points following their parameters ----

CErrorChain* CControlSurfaceBase::onLayerParamChange(
	std::int32_t layerIndex, CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	// Entry point for a changed parameter. Single flags are handled first and return early, then
	// the selection set and point count are brought up to date, and after that the values of the
	// affected elements are read. A count below 1 asks for the whole layer.
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || uiParam == nullptr)
		return nullptr;
	// The surface writes the hover parameter itself.
	if (uiParam == layer->param(kParamHover))
		return nullptr;
	if (uiParam == layer->param(kParamFreeformDrawing))
	{
		// Switch parameters are read as on above 0.5.
		layer->freeformOn = uiParam->getValue(0)[0] > 0.5;
		requestLayoutUpdate();
		return nullptr;
	}
	if (uiParam == layer->param(kParamHidePoints))
	{
		layer->hidePoints = uiParam->getValue(0)[0] > 0.5;
		// Hidden points can't stay selected, as isPointSelectable refuses them too.
		if (layer->hidePoints && selection != nullptr)
			selection->clear(true);
		requestLayoutUpdate();
		return nullptr;
	}
	// Comes before the count and the selection are handled, so that a selection parameter acts on
	// the set of the group now shown.
	updateSelectionKey(layerIndex, *layer);
	if (uiParam == layer->param(kParamCount))
	{
		// setPointCount reads the values of added points itself. The selection parameter is
		// applied again afterwards, as it may name a band that has just come into being.
		if (CErrorChain* error = setPointCount(layerIndex, roundToInt32(uiParam->getValue(0)[0])))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CUIParam* sel = layer->param(kParamSelection))
			return ZEM_PASS_UP_OBJ(onLayerParamChange(layerIndex, sel, 0, 0), getFullName());
		return nullptr;
	}
	if (isSimpleXYMode)
	{
		// The number of points is brought in line with the value list before values are read,
		// because readPointFromParams skips indices past pointCount.
		std::int32_t n = 0;
		std::int32_t maximum = 0;
		if (CErrorChain* error = getPointCount(layerIndex, n, maximum, -1))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = setPointCount(layerIndex, n))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (uiParam == layer->param(kParamSelection))
		return ZEM_PASS_UP_OBJ(followSelectionParam(layerIndex, uiParam), getFullName());

	// A partial change is read alone if it fits the layer, else the whole layer is read: with 8
	// points, first 6 and count 4 would end at 10, so 0 to 8 is used. When the whole parameter
	// changed, the range may run past pointCount; filter types are stored for those elements too,
	// while positions are skipped.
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
	{
		if (CErrorChain* error = followCurrentGraphPoint())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		readFilterTypes(*layer, uiParam, from, to);
	}
	// An empty range means that neither the layer nor the parameter holds an element. In simple-xy
	// mode the points may then come from the bridge, and nothing is left to read from the
	// parameter.
	if (from == 0 && to == 0 && readSimpleXYFromBridge(*layer, layerIndex))
		return nullptr;
	bool changed = false;
	for (std::int32_t i = from; i < to; ++i)
	{
		// Values now come from the parameter itself, so the next edit need not write the whole
		// layer any more.
		isSimpleXYPending = false;
		readPointFromParams(CPointRef{layerIndex, i}, uiParam, changed);
	}
	postUpdateExportedReadouts();
	invalidateChangedPoints();
	// Has to follow the reading above, since the order is sorted by the new positions.
	updatePointOrder(layerIndex);
	if (changed)
		if (CErrorChain* error = updatePointWeights())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Placed after the weights, because in glued mode the cursor goes to the curve value that
	// updatePointWeights has just stored.
	followCursor(*layer, layerIndex, from, to);
	requestLayoutUpdate();
	updateScrollOffsets();
	return nullptr;
}

void CControlSurfaceBase::updateSelectionKey(std::int32_t layerIndex, const CLayerData& layer)
{
	// Changes on other layers, or on layers that can't be edited, must not switch the selection
	// set.
	if (!layer.editable || layerIndex != currentLayer)
		return;
	// The group and bridge are taken from the parameter that places the points: xy in simple-xy
	// mode, x otherwise.
	CUIParam* key = isSimpleXYMode ? layer.param(kParamXY) : layer.param(kParamX);
	if (key == nullptr || key->getBridge() == nullptr)
		return;
	// Group and bridge together form the key, so each pair has its own selection, which is found
	// again when the surface returns to that group.
	requestSelectionKey(CString("Group=") + CString::fromInt(key->getGroup()) + ",Bridge=" + key->getBridge()->getFullName());
	// The drawing switches before every frame; switching now lets the other views ask the new
	// group's selection at once.
	CErrorChain::logAndRelease(switchSelectionSet());
}

CErrorChain* CControlSurfaceBase::followSelectionParam(std::int32_t layerIndex, CUIParam* uiParam)
{
	if (selection == nullptr)
		return nullptr;
	// The parameter counts bands from 1 and uses 0 for none: a value of 3 means point 2, which is
	// handed over as the pending point. A 0 drops the current point, but leaves it alone when it
	// belongs to another layer.
	const std::int32_t band = roundToInt32(uiParam->getValue(0)[0]);
	if (band != 0)
		selection->setPendingPoint(CPointRef{layerIndex, band - 1});
	else if (currentPoint.layer == layerIndex)
		return ZEM_PASS_UP_OBJ(selection->setCurrentPoint(CPointRef{}, true), getFullName());
	return nullptr;
}

void CControlSurfaceBase::readFilterTypes(CLayerData& layer, CUIParam* uiParam, std::int32_t from, std::int32_t to)
{
	// getPointData creates missing points here, so types are kept for elements beyond the present
	// point count.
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
	// Picks the parameters to read: with no uiParam given, each bound role is read; otherwise just
	// the role that uiParam is bound to, so one change does not overwrite the other values of the
	// point.
	const auto reads = [&](EParamRole role) {
		CUIParam* bound = layer->param(role);
		return bound != nullptr && (uiParam == nullptr || uiParam == bound) ? bound : nullptr;
	};
	if (CUIParam* xy = reads(kParamXY))
	{
		const CUIParamValues norm = xy->getNormValue(ref.point);
		// The raw position keeps what lies outside the shown range, and edits write from it. The
		// clamped one is for drawing and sorting; writing it back would pull an off-screen band to
		// the edge.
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
		// A y parameter of its own leaves changed as it is, so onLayerParamChange does not
		// recompute the curve weights for it.
		point.rawY = normToPosition(1, ref.layer, y->getNormValue(ref.point)[0]);
		point.y = clampPosition(point.rawY);
	}
	if (CUIParam* bandwidth = reads(kParamBandwidth))
		point.bandwidth = bandwidth->getNormValue(ref.point)[0];
	if (CUIParam* dynamics = reads(kParamDynamics))
		point.dynamics = dynamics->getNormValue(ref.point)[0];
}

// Sets the number of points in use and reads the values of those added. Going from 4 to 6 reads
// elements 4 and 5; going down reads nothing and keeps the point data for later growth.
CErrorChain* CControlSurfaceBase::setPointCount(std::int32_t layerIndex, std::int32_t count)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || count == layer->pointCount)
		return nullptr;
	const std::int32_t before = layer->pointCount;
	// Must be set before the calls below: they come back into this method in simple-xy mode and
	// end at the equality test, and new points are not read until they lie within pointCount.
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
	// Works on a list of its own, so the caller's list is not moved from when the layer takes over
	// the new points.
	CPtrList<CPointData> made = newPoints;
	for (std::int32_t i = 0; i < std::min(made.count(), layer->points.count()); ++i)
	{
		CPointData& point = *made[i];
		const CPointData& old = *layer->points[i];
		// An axis marked fixed takes the new point's place; a free one keeps the position the old
		// point at this index had, so nothing jumps.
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
	// References into the old points are dropped before the layer is read again.
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	isReadoutsDirty = true;
	invalidate();
	// The current point is added back to the selection if its index still exists among the layer's
	// points.
	if (selection != nullptr && getPoint(selection->getCurrentPoint()) != nullptr)
		selection->add(selection->getCurrentPoint());
	refreshLayer(layerIndex);
}

void CControlSurfaceBase::updatePointOrder(std::int32_t layerIndex)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return;
	// The order lists point indices, leaving the points themselves in place, so references by
	// index stay valid.
	layer->order.clear();
	for (std::int32_t i = 0; i < layer->pointCount; ++i)
		layer->order.add(i);
	if (!layer->sorted)
		return;
	// Vertical layers run along y, others along x. The sort is stable: x values 0.5, 0.2, 0.5 give
	// the order 1, 0, 2, and points at the same place do not swap from one update to the next.
	const bool byY = layer->vertical;
	std::stable_sort(layer->order.begin(), layer->order.end(), [&](int a, int b) {
		const CPointData* pa = getPointData(*layer, a);
		const CPointData* pb = getPointData(*layer, b);
		return byY ? pa->y < pb->y : pa->x < pb->x;
	});
}

// Reads the whole layer again from its parameters. The count comes first in the list, because the
// other roles fill points up to pointCount; a failing role is logged and the rest are still read.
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


void CControlSurfaceBase::postUpdateExportedReadouts()
{
	// The dirty mark is set even when an event is already on its way, while the second flag keeps
	// a burst of changes, such as a drag over many bands, from posting one event per change.
	isReadoutsDirty = true;
	if (isReadoutUpdatePosted)
		return;
	isReadoutUpdatePosted = true;
	CAttrMap params;
	postBridgedEvent(getFullName(), CString("update-exported-readouts"), params);
}

// ---- Lookups and hit tests ----

std::int32_t CControlSurfaceBase::getPointFilterType(const CPointRef& ref) const
{
	// Reads the parameter itself instead of the type stored in the point; -1 means that no filter
	// mode is bound or the reference is empty.
	const CLayerData* layer = getLayer(ref.layer);
	CUIParam* mode = layer != nullptr ? layer->param(kParamFilterMode) : nullptr;
	if (mode == nullptr || ref.point < 0)
		return -1;
	return roundToInt32(mode->getValue(ref.point)[0]);
}

std::int32_t CControlSurfaceBase::getLayerGroup(std::int32_t layerIndex) const
{
	const CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr)
		return -1;
	// Takes the group of the first bound position parameter; -1 means the layer has none, and
	// getPointLabel then gives no label.
	for (EParamRole role : {kParamX, kParamY, kParamXY})
		if (CUIParam* uiParam = layer->param(role))
			return uiParam->getGroup();
	return -1;
}

CString CControlSurfaceBase::getPointLabel(const CPointRef& ref) const
{
	// A label is a single character counted up from the point's label base: base 0x41 and point 2
	// give 0x43, the letter C. Points and groups past the configured limits get an empty label.
	const CPointData* point = getPoint(ref);
	const std::int32_t group = getLayerGroup(ref.layer);
	if (point == nullptr || group < 0 || group >= maxPointNumberShownGroups || ref.point >= maxPointNumberShown)
		return CString();
	CString label;
	label.appendCodePoint(static_cast<char32_t>(point->labelBase + ref.point));
	return label;
}

double CControlSurfaceBase::pixelScale() const
{
	const CViewArea* area = const_cast<CControlSurfaceBase*>(this)->viewArea();
	// Falls back to 1 without a usable area, so the scaled reach of the hit tests does not shrink
	// to zero.
	return area != nullptr && area->pixelScale() > 0.0 ? area->pixelScale() : 1.0;
}

// Finds the drawn point nearest to x, y and returns its index in pointViews, not its point index;
// -1 if none is near enough. With xOnly just the horizontal distance counts and the hit rectangle
// is not tested. ignoreRect keeps the full distance but also takes points whose rectangle does not
// hold the pointer.
std::int32_t CControlSurfaceBase::findPointViewAt(
	bool editableOnly, bool xOnly, bool ignoreRect, double x, double y, double maxDist) const
{
	std::int32_t found = -1;
	// The reach is given in unscaled units and grows with the pixel scale: 12 at scale 2 reaches
	// 24 pixels.
	double best = maxDist * pixelScale();
	for (std::int32_t i = pointViews.count() - 1; i >= 0; --i)
	{
		const CPointView& view = pointViews[i];
		const CLayerData* layer = getLayer(view.layer);
		if (editableOnly && (layer == nullptr || !layer->editable || layer->inactive || layer->hidePoints))
			continue;
		double distance = std::fabs(view.x - x);
		if (!xOnly)
		{
			// The right and bottom edges do not belong to the rectangle, so two that touch don't
			// both claim a pointer on the shared edge.
			const bool inside = x >= view.hitX && x < view.hitX + view.hitWidth && y >= view.hitY && y < view.hitY + view.hitHeight;
			if (!ignoreRect && !inside)
				continue;
			distance = std::hypot(view.x - x, view.y - y);
		}
		// Strictly nearer only: walking backwards, the later view keeps a tie.
		if (distance < best)
		{
			best = distance;
			found = i;
		}
	}
	return found;
}

std::int32_t CControlSurfaceBase::findSegmentAt(bool editableOnly, double x, double y) const
{
	// Segments are stored in window coordinates while x and y belong to the view, so the pointer
	// is moved by the window origin before measuring.
	double originX = 0.0;
	double originY = 0.0;
	getWindowOrigin(originX, originY);
	const double px = x + originX;
	const double py = y + originY;
	const double scale = pixelScale();
	const double vertexDistance = minDistToSegmentVertex * scale;
	double best = maxDistToSegment * scale;
	std::int32_t found = -1;
	for (std::int32_t i = 0; i < segments.count(); ++i)
	{
		const CSegment& segment = segments[i];
		const CLayerData* layer = getLayer(segment.start.layer);
		if (editableOnly && (layer == nullptr || !layer->editable || layer->inactive || layer->hidePoints))
			continue;
		const double ax = segment.x[0];
		const double ay = segment.y[0];
		const double dx = segment.x[1] - ax;
		const double dy = segment.y[1] - ay;
		// Near its ends a segment does not count as hit, which leaves that area to the points.
		if (std::hypot(px - ax, py - ay) < vertexDistance || std::hypot(px - segment.x[1], py - segment.y[1]) < vertexDistance)
			continue;
		// Projects the pointer on the segment. For a segment from (0, 0) to (10, 0) and a pointer
		// at (4, 3), v is 40 and the squared length 100; t is 0.4, the foot point (4, 0) and the
		// distance 3. A v of 0 or less, or past the squared length, measures to the nearer end
		// instead.
		const double v = (px - ax) * dx + (py - ay) * dy;
		const double lengthSquared = dx * dx + dy * dy;
		double distance = 0.0;
		if (v <= 0.0 || isNearZero(v))
			distance = std::hypot(px - ax, py - ay);
		else if (v >= lengthSquared)
			distance = std::hypot(px - segment.x[1], py - segment.y[1]);
		else if (isNearZero(lengthSquared))
			continue;
		else
		{
			const double t = v / lengthSquared;
			distance = std::hypot(px - (ax + dx * t), py - (ay + dy * t));
		}
		if (distance < best)
		{
			best = distance;
			found = i;
		}
	}
	return found;
}

// Puts the foot point of x, y on the segment into outX and outY and returns how far along it lies,
// from 0 at the start to 1 at the end. Input is in view coordinates, but the foot point comes out
// in window coordinates, like the segment itself.
double CControlSurfaceBase::projectOnSegment(const CSegment& segment, double& outX, double& outY, double x, double y) const
{
	double originX = 0.0;
	double originY = 0.0;
	getWindowOrigin(originX, originY);
	const double ax = segment.x[0] - originX;
	const double ay = segment.y[0] - originY;
	const double dx = segment.x[1] - segment.x[0];
	const double dy = segment.y[1] - segment.y[0];
	const double lengthSquared = dx * dx + dy * dy;
	const double v = (x - ax) * dx + (y - ay) * dy;
	// Held at the ends, so a pointer beyond the segment gives exactly 0 or 1; a segment without
	// length gives 0 and avoids the division.
	const double t = v <= 0.0 || lengthSquared <= 0.0 ? 0.0 : v >= lengthSquared ? 1.0 : v / lengthSquared;
	outX = segment.x[0] + dx * t;
	outY = segment.y[0] + dy * t;
	const double length = std::sqrt(lengthSquared);
	return length < 0.001 ? 0.0 : std::hypot(dx * t, dy * t) / length;
}

// ---- Removal ----

void CControlSurfaceBase::clearHoverAndSelection()
{
	// Hover and selection hold point indices, which mean other bands once a point is removed.
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	isReadoutsDirty = true;
	invalidate();
	if (selection != nullptr)
		selection->clear();
	// No band selected any more: the selection parameters say so.
	for (CLayerData* layer : layers)
		if (CUIParam* sel = layer->param(kParamSelection); sel != nullptr && sel->isUIParamActive())
			sel->setValue(0, -1, CUIParamValues(0.0));
}

CErrorChain* CControlSurfaceBase::removePoints(
	const CPointRef& ref, bool isTemporary, std::int32_t group, bool doCommit, const CArray<std::int32_t>* groups)
{
	CLayerData* layer = getLayer(ref.layer);
	if (layer == nullptr || ref.point < 0)
		return nullptr;
	// A list of groups, when given, takes the place of the single group.
	CArray<std::int32_t> groupList;
	if (groups != nullptr)
		groupList = *groups;
	else
		groupList.add(group);
	clearHoverAndSelection();
	// Points taken from the bridge exist on the surface alone so far. The whole layer is written
	// first, so that the parameter has elements to remove from.
	if (isSimpleXYMode && isSimpleXYPending)
	{
		addOnce(wholeLayers, ref.layer);
		if (CErrorChain* error = commitPendingMoves())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Counts are read for each group before the first write, because the loop below changes the
	// counter itself and the other roles need the old number.
	CArray<std::int32_t> counts;
	for (std::int32_t g : groupList)
	{
		std::int32_t count = 0;
		std::int32_t maximum = 0;
		if (isSimpleXYMode)
		{
			if (CErrorChain* error = getPointCount(ref.layer, count, maximum, g))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			// The end points of a simple-xy curve stay; only their level goes back.
			if (ref.point == 0 || ref.point == count - 1)
			{
				CErrorChain* error = resetPointY(ref);
				if (error == nullptr && doCommit && !isTemporary)
					undoGroup.commit(CString("Control point remove"));
				return ZEM_PASS_UP_OBJ(error, getFullName());
			}
		}
		else if (CUIParam* counter = layer->param(kParamCount))
			count = roundToInt32(counter->getValue(0, g)[0]);
		else
			return nullptr;
		counts.add(count);
	}
	// The counter comes last, so the values of the band that moves into the gap are copied before
	// the counter drops.
	for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode,
			 kParamPrevFilterMode, kParamCount})
	{
		CUIParam* uiParam = layer->param(role);
		if (uiParam == nullptr)
			continue;
		// A temporary removal changes the values but leaves the parameters out of the undo group.
		if (!isTemporary)
			undoGroup.addUIParam(uiParam);
		for (std::int32_t k = 0; k < groupList.count(); ++k)
			if (CErrorChain* error = removeInGroup(*layer, ref, uiParam, groupList[k], counts[k]))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (doCommit && !isTemporary)
		undoGroup.commit(CString("Control point remove"));
	refreshLayer(ref.layer);
	return nullptr;
}

// A point past the group's count is not there to remove: nothing is written for it.
CErrorChain* CControlSurfaceBase::removeInGroup(
	CLayerData& layer, const CPointRef& ref, CUIParam* uiParam, std::int32_t group, std::int32_t count)
{
	if (ref.point >= count)
		return nullptr;
	if (isSimpleXYMode)
	{
		// The whole list is written again without the removed point: removing point 1 of 4 writes
		// the elements 0, 2 and 3 as the new 0, 1 and 2, so the curve keeps its order.
		runRecords.clear();
		for (std::int32_t e = 0; e < count; ++e)
			if (e != ref.point)
				runRecords.add(uiParam->getNormValue(e, group));
		uiParam->setValueList(0, runRecords.count(), runRecords.items(), true, group);
		return nullptr;
	}
	// Removing band 1 of 4 copies the values of band 3 into band 1 in the calls for the other
	// roles, and here the counter goes to 3.
	if (uiParam == layer.param(kParamCount))
	{
		uiParam->setValue(0, group, CUIParamValues(std::max(0.0, static_cast<double>(count - 1))));
		return nullptr;
	}
	// The last band takes the removed band's place; removing the last band leaves its values.
	if (ref.point != count - 1)
		uiParam->setNormValue(ref.point, group, uiParam->getNormValue(count - 1, group));
	return nullptr;
}

CErrorChain* CControlSurfaceBase::resetPointY(const CPointRef& ref)
{
	// A point that is found also proves that its layer exists, so the layer can be used without
	// another test.
	CPointData* point = getPoint(ref);
	CUIParam* xy = point != nullptr ? getLayer(ref.layer)->param(kParamXY) : nullptr;
	if (!isSimpleXYMode || xy == nullptr)
		return nullptr;
	// Takes the parameter's default for value 1, the y part, turned into a position; x stays where
	// it is.
	point->rawY = clampPosition(normToPosition(1, ref.layer, xy->getDefNormValue(ref.point, 1)));
	point->y = point->rawY;
	undoGroup.addUIParam(xy);
	markPointMoved(ref);
	if (CErrorChain* error = commitPendingMoves())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	clearHoverAndSelection();
	requestLayoutUpdate();
	return nullptr;
}

// ---- Writing edits ----

void CControlSurfaceBase::setPointDragState(bool isRunning, bool isFirstMoveDone)
{
	// sortSimpleXYPoints reads both flags: after the first move the positions come from the
	// surface instead of the parameter, and while the drag runs the grabbed and hovered points are
	// remapped too.
	isPointDragRunning = isRunning;
	isPointDragFirstMoveDone = isFirstMoveDone;
}

void CControlSurfaceBase::markPointMoved(const CPointRef& ref)
{
	if (getLayer(ref.layer) == nullptr || ref.point < 0)
		return;
	// A layer whose points are not in the parameter yet can't be written point by point. It is
	// queued whole, and its single entries go, as the whole covers them; walking backwards keeps
	// the remaining indices right during removal.
	if (isSimpleXYMode && isSimpleXYPending)
	{
		addOnce(wholeLayers, ref.layer);
		for (std::int32_t i = queuedPoints.count() - 1; i >= 0; --i)
			if (queuedPoints[i].layer == ref.layer)
				queuedPoints.removeAt(i);
		return;
	}
	// A layer already queued whole includes this point.
	for (int whole : wholeLayers)
		if (whole == ref.layer)
			return;
	for (const CPointRef& queued : queuedPoints)
		if (queued == ref)
			return;
	queuedPoints.add(ref);
}

void CControlSurfaceBase::queueValue(
	const CLayerData& layer, std::int32_t layerIndex, EParamRole role, std::int32_t element, const CUIParamValues& values)
{
	CQueuedValue* queued = queuedValues.add();
	// One number that sorts by layer first and role second; it is unique because a role is below
	// kParamRoleCount.
	queued->paramOrder = layerIndex * kParamRoleCount + role;
	queued->element = element;
	// Grows with each entry, so writeValueRuns can tell which of two values for the same element
	// came later.
	queued->sequence = queuedValues.count();
	queued->uiParam = layer.param(role);
	queued->values = values;
}

void CControlSurfaceBase::queueMoveValues(const CPendingMove& move)
{
	const CLayerData* layer = getLayer(move.layer);
	if (layer == nullptr || move.point < 0 || move.point >= layer->pointCount)
		return;
	// Deltas are in normalized units and stop at the ends: 0.95 moved by 0.1 becomes 1.
	const auto moved = [](double value, double delta) { return std::clamp(value + delta, 0.0, 1.0); };
	// An xy parameter gets both deltas as soon as one flag is set, so an axis that should stay
	// needs a delta of 0.
	if (CUIParam* xy = layer->param(kParamXY); xy != nullptr && (move.moveX || move.moveY))
	{
		CUIParamValues values = xy->getNormValue(move.point);
		values[0] = moved(values[0], move.dx);
		values[1] = moved(values[1], move.dy);
		queueValue(*layer, move.layer, kParamXY, move.point, values);
	}
	if (CUIParam* x = layer->param(kParamX); x != nullptr && move.moveX)
		queueValue(*layer, move.layer, kParamX, move.point, CUIParamValues(moved(x->getNormValue(move.point)[0], move.dx)));
	if (CUIParam* y = layer->param(kParamY); y != nullptr && move.moveY)
		queueValue(*layer, move.layer, kParamY, move.point, CUIParamValues(moved(y->getNormValue(move.point)[0], move.dy)));
}

void CControlSurfaceBase::queuePointValues(std::int32_t layerIndex, std::int32_t index)
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || index < 0)
		return;
	// Writes the point's own raw position, unlike queueMoveValues, which shifts the value the
	// parameter holds now. The surface therefore has to have the new position before this runs.
	const CPointData& point = *getPointData(*layer, index);
	const double nx = positionToNorm(0, layerIndex, point.rawX);
	const double ny = positionToNorm(1, layerIndex, point.rawY);
	// Where x may have changed, the order along the curve may have too, so the layer is noted for
	// sorting after the write.
	const auto resort = [&] { addOnce(resortLayers, layerIndex); };
	if (layer->param(kParamXY) != nullptr)
	{
		queueValue(*layer, layerIndex, kParamXY, index, CUIParamValues(nx, ny));
		resort();
	}
	if (layer->param(kParamX) != nullptr)
	{
		queueValue(*layer, layerIndex, kParamX, index, CUIParamValues(nx));
		resort();
	}
	if (layer->param(kParamY) != nullptr)
		queueValue(*layer, layerIndex, kParamY, index, CUIParamValues(ny));
	if (layer->param(kParamBandwidth) != nullptr)
		queueValue(*layer, layerIndex, kParamBandwidth, index, CUIParamValues(point.bandwidth));
	if (layer->param(kParamDynamics) != nullptr)
		queueValue(*layer, layerIndex, kParamDynamics, index, CUIParamValues(point.dynamics));
}

// Turns what was collected into writes: relative moves first, then whole layers, then single
// points. If an element is queued twice, the later one wins. The three lists are empty afterwards,
// ready for the next edit.
CErrorChain* CControlSurfaceBase::commitPendingMoves()
{
	queuedValues.clear();
	resortLayers.clear();
	for (const CPendingMove& move : pendingMoves)
		queueMoveValues(move);
	pendingMoves.clear();
	std::sort(wholeLayers.begin(), wholeLayers.end());
	for (int layerIndex : wholeLayers)
		if (const CLayerData* layer = getLayer(layerIndex))
			for (std::int32_t i = 0; i < layer->pointCount; ++i)
				queuePointValues(layerIndex, i);
	wholeLayers.clear();
	std::sort(queuedPoints.begin(), queuedPoints.end(),
		[](const CPointRef& a, const CPointRef& b) { return a.layer != b.layer ? a.layer < b.layer : a.point < b.point; });
	for (const CPointRef& ref : queuedPoints)
		queuePointValues(ref.layer, ref.point);
	queuedPoints.clear();
	// The values have to be written before the sort below, which reads them back from the
	// parameter unless a drag has made its first move.
	writeValueRuns();
	// Bands in the normal mode keep their element index wherever they are moved; a simple-xy curve
	// has to stay ordered by x.
	if (!isSimpleXYMode)
		return nullptr;
	std::sort(resortLayers.begin(), resortLayers.end());
	for (int layerIndex : resortLayers)
		if (CErrorChain* error = sortSimpleXYPoints(layerIndex, true, -1, nullptr))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

// Parameters in layer and role order, each one's elements cut into runs of consecutive indices.
void CControlSurfaceBase::writeValueRuns()
{
	// Puts elements of one parameter side by side, with duplicates in the order they were queued.
	// The loop below depends on this, both for joining runs and for letting the last value win.
	std::sort(queuedValues.begin(), queuedValues.end(), [](const CQueuedValue& a, const CQueuedValue& b) {
		if (a.paramOrder != b.paramOrder)
			return a.paramOrder < b.paramOrder;
		return a.element != b.element ? a.element < b.element : a.sequence < b.sequence;
	});
	runRecords.clear();
	std::int32_t runFirst = 0;
	CUIParam* runParam = nullptr;
	for (std::int32_t i = 0; i < queuedValues.count(); ++i)
	{
		const CQueuedValue& value = queuedValues[i];
		// True when the element equals the last one in the run; its record is replaced then.
		// Elements 2, 3, 3, 5 become one run from 2 with two records, the second holding the later
		// value for 3, and another run with 5 alone.
		const bool sameElement = runParam == value.uiParam && runFirst + runRecords.count() - 1 == value.element;
		if (sameElement)
		{
			runRecords[runRecords.count() - 1] = value.values;
			continue;
		}
		if (runParam != value.uiParam || runFirst + runRecords.count() != value.element)
		{
			// The first pass gets here with no parameter and an empty run, which writeRun ignores.
			writeRun(runParam, runFirst, runRecords.count());
			runRecords.clear();
			runParam = value.uiParam;
			runFirst = value.element;
		}
		runRecords.add(value.values);
	}
	// The last run has no successor to trigger its write.
	writeRun(runParam, runFirst, runRecords.count());
	runRecords.clear();
	queuedValues.clear();
}

// A parameter that cannot take the values (inactive, no description yet) is said in the log;
// the other runs are still written, as the drawn points already moved.
void CControlSurfaceBase::writeRun(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	if (uiParam == nullptr || count < 1)
		return;
	// Joins the undo group ahead of the write below. The records come from runRecords, which has
	// to hold exactly count entries for this run.
	undoGroup.addUIParam(uiParam);
	if (!uiParam->checkActivity())
	{
		CErrorChain::logAndRelease(ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CControlSurfaceBase_commitPendingMoves_WriteFailed Could not write the values of parameter '%1'.",
			uiParam->getFullName()));
		return;
	}
	uiParam->setValueList(first, count, runRecords.items(), false);
}

// Brings the elements of a simple-xy curve into x order, puts in newPoint if one is given, and
// moves point references along with their points. Does nothing outside simple-xy mode or without
// an xy parameter.
CErrorChain* CControlSurfaceBase::sortSimpleXYPoints(
	std::int32_t layerIndex, bool doApply, std::int32_t group, const CPointData* newPoint)
{
	CLayerData* layer = getLayer(layerIndex);
	CUIParam* xy = layer != nullptr ? layer->param(kParamXY) : nullptr;
	if (!isSimpleXYMode || xy == nullptr || !doApply)
		return nullptr;
	std::int32_t n = 0;
	std::int32_t maximum = 0;
	if (CErrorChain* error = getPointCount(layerIndex, n, maximum, group))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	sortPairs.clear();
	const auto addPair = [&](std::int32_t earlier, double x, double y) {
		// Sorts on x in steps of 1/10000. Two points at 0.5 get the keys 5000 and 5001, so the one
		// added first stays first even though std::sort is not stable.
		std::int64_t key = roundToInt64(x * 10000.0);
		// Equal x keep their order: a taken key is raised until free.
		for (bool taken = true; taken;)
		{
			taken = false;
			for (const CSortPair& pair : sortPairs)
				taken = taken || pair.key == key;
			key += taken ? 1 : 0;
		}
		*sortPairs.add() = CSortPair{key, earlier, x, y};
	};
	for (std::int32_t i = 0; i < n; ++i)
	{
		// During a drag the surface is ahead of the parameter, so its positions are used once the
		// first move is done.
		if (isPointDragFirstMoveDone)
		{
			const CPointData& point = *getPointData(*layer, i);
			addPair(i, positionToNorm(0, layerIndex, point.rawX), positionToNorm(1, layerIndex, point.rawY));
			continue;
		}
		const CUIParamValues values = xy->getNormValue(i, group);
		addPair(i, values[0], values[1]);
	}
	// The new point has no earlier index; -1 keeps it out of the remap table.
	if (newPoint != nullptr)
		addPair(-1, positionToNorm(0, layerIndex, newPoint->rawX), positionToNorm(1, layerIndex, newPoint->rawY));
	std::sort(sortPairs.begin(), sortPairs.end(), [](const CSortPair& a, const CSortPair& b) { return a.key < b.key; });
	bool isChanged = newPoint != nullptr;
	// Starts as a table that maps each index to itself. For x values 0.2, 0.8, 0.5 the loop below
	// turns it into 0, 2, 1: the old point 1 is now point 2.
	sortRemap.clear();
	for (std::int32_t i = 0; i < n; ++i)
		sortRemap.add(i);
	runRecords.clear();
	for (std::int32_t j = 0; j < sortPairs.count(); ++j)
	{
		const CSortPair& pair = sortPairs[j];
		// Points are refilled in sorted order; with a new point the last index is one past the old
		// count, and getPointData makes the entry.
		CPointData& point = *getPointData(*layer, j);
		point.rawX = point.x = normToPosition(0, layerIndex, pair.x);
		point.rawY = point.y = normToPosition(1, layerIndex, pair.y);
		runRecords.add(CUIParamValues(pair.x, pair.y));
		if (pair.earlier != j)
			isChanged = true;
		if (pair.earlier >= 0)
			sortRemap[pair.earlier] = j;
	}
	// With the order unchanged and no new point, neither the references nor the parameter need a
	// write.
	if (isChanged)
	{
		// The grabbed point follows its new index, or the drag would carry on with the neighbor it
		// has just passed.
		if (isPointDragRunning)
		{
			remapPointRef(grabbedPoint, layerIndex);
			remapPointRef(hoveredPoint, layerIndex);
		}
		for (CPointRef& ref : hoveredPoints)
			remapPointRef(ref, layerIndex);
		if (selection != nullptr)
			selection->remap([&](CPointRef& ref) { remapPointRef(ref, layerIndex); });
		xy->setValueList(0, runRecords.count(), runRecords.items(), true, group);
	}
	runRecords.clear();
	return nullptr;
}

void CControlSurfaceBase::remapPointRef(CPointRef& ref, std::int32_t layerIndex) const
{
	// References to other layers, empty ones and those past the table keep their index.
	if (ref.layer == layerIndex && ref.point >= 0 && ref.point < sortRemap.count())
		ref.point = sortRemap[ref.point];
}

void CControlSurfaceBase::holdLayerParams()
{
	// Holds back the updates of the editable layers' parameters; one that is held already is
	// skipped, so the hold is not started twice.
	for (CLayerData* layer : layers)
		if (layer->editable)
			for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode, kParamPrevFilterMode})
				if (CUIParam* uiParam = layer->param(role); uiParam != nullptr && !uiParam->isUpdatesDeferred())
					uiParam->deferUpdates();
}

CErrorChain* CControlSurfaceBase::unholdLayerParams()
{
	// Has to cover the same layers and roles as holdLayerParams, or a parameter would stay held.
	// The first error is returned, later ones go to the log.
	CErrorChain* firstError = nullptr;
	for (CLayerData* layer : layers)
		if (layer->editable)
			for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode, kParamPrevFilterMode})
				if (CUIParam* uiParam = layer->param(role))
					if (CErrorChain* error = uiParam->flushDeferredUpdates())
					{
						// The other params still let their held values through and end their hold.
						if (firstError == nullptr)
							firstError = error;
						else
							CErrorChain::logAndRelease(error);
					}
	return ZEM_PASS_UP_OBJ(firstError, getFullName());
}

// ---- Hover, focus, snap marker, curve weights and selection sets ----

namespace {

constexpr double kSnapDistance = 12.0;
// Far beyond the size of a view, so for hovering the hit rectangle decides and the distance just
// ranks the points that pass.
constexpr double kHoverSearchStart = 1e10;
// Keeps steep filters from weighing next to nothing: at slope 3 the weight is about 0.56, and it
// goes no lower.
constexpr double kWeightSlopeLimit = 3.0;
constexpr double kSnapRelativeTolerance = 2.2204461e-16;

bool isSnapCoordinateMoved(double a, double b)
{
	// Relative comparison, so rounding alone is no move. Two zeros compare as not moved because
	// the test is strict, and a snap marker that stays away causes no redraw.
	return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * kSnapRelativeTolerance;
}

} // namespace

double CControlSurfaceBase::viewWidth() const
{
	// Gives 0 without an area; callers that divide by the width have to test for it.
	const CViewArea* area = const_cast<CControlSurfaceBase*>(this)->viewArea();
	return area != nullptr ? area->value(CViewArea::ClipWidth) : 0.0;
}

double CControlSurfaceBase::viewHeight() const
{
	const CViewArea* area = const_cast<CControlSurfaceBase*>(this)->viewArea();
	return area != nullptr ? area->value(CViewArea::ClipHeight) : 0.0;
}

bool CControlSurfaceBase::isPointSelectable(const CPointRef& ref) const
{
	const CLayerData* layer = getLayer(ref.layer);
	// getPoint comes first: a point that exists has a layer, so the tests after it can use the
	// pointer.
	return getPoint(ref) != nullptr && !layer->inactive && !layer->hidePoints && !layer->freeformOn;
}

CErrorChain* CControlSurfaceBase::updateHover(double x, double y)
{
	// Stored for updateSnapPoint, which also runs when the graph changes without a new mouse
	// position.
	pointerX = x;
	pointerY = y;
	hoveredSegment = -1;
	const std::int32_t found = findPointViewAt(true, false, false, x, y, kHoverSearchStart);
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	if (found >= 0)
	{
		hoveredPoint = CPointRef{pointViews[found].layer, pointViews[found].point};
		hoveredPoints.add(hoveredPoint);
	}
	isReadoutsDirty = true;
	invalidate();
	// A point takes precedence over the segments that meet in it.
	if (hoveredPoint.isNone())
		hoveredSegment = findSegmentAt(true, x, y);
	hoveredSlider = findSliderAt(x, y);
	if (!hoveredPoint.isNone() || hoveredSegment >= 0 || !hoveredSlider.isNone())
	{
		// 0, 0 stands for no snap marker: under the pointer there is already something to grab.
		snapX = 0.0;
		snapY = 0.0;
	}
	else
		updateSnapPoint();
	return nullptr;
}

void CControlSurfaceBase::setGrabbedSegment(std::int32_t index, double fraction)
{
	// The fraction is the one projectOnSegment measures along the drawn segment; getFocusPosition
	// uses it to find the grabbed spot again after the ends have moved.
	grabbedSegment = index;
	grabFraction = fraction;
}

bool CControlSurfaceBase::getFocusPosition(double& x, double& y) const
{
	const CArray<CPointRef>* ends = selection != nullptr ? &selection->getSegmentPoints() : nullptr;
	// A grabbed segment needs both of its ends in the selection; otherwise the grabbed point gives
	// the position, and false is returned if there is none.
	if (grabbedSegment < 0 || ends == nullptr || ends->count() != 2)
	{
		const CPointData* point = getPoint(grabbedPoint);
		if (point == nullptr)
			return false;
		x = pointPixelX(point->x);
		y = pointPixelY(isGluedReposition ? point->curveValue : point->y);
		return true;
	}
	const CPointData* p = getPoint((*ends)[0]);
	const CPointData* q = getPoint((*ends)[1]);
	if (p == nullptr || q == nullptr)
		return false;
	double t = grabFraction;
	// The fraction runs along the drawn segment, which may go from the second end to the first.
	if (grabbedSegment < segments.count() && segments[grabbedSegment].start == (*ends)[1])
		t = 1.0 - t;
	x = pointPixelX(p->x + (q->x - p->x) * t);
	y = pointPixelY(p->y + (q->y - p->y) * t);
	return true;
}

void CControlSurfaceBase::updateSnapPoint()
{
	// The old marker is kept to find out at the end whether a redraw is needed, as this runs on
	// plain mouse moves too.
	const double oldX = snapX;
	const double oldY = snapY;
	snapX = 0.0;
	snapY = 0.0;
	const CGlobalSettings* settings = globalSettings.get();
	const CGraph* curves = dynamic_cast<CGraph*>(graph.get());
	const CLayerData* layer = getLayer(currentLayer);
	const double width = viewWidth();
	const double height = viewHeight();
	const bool isWanted = settings != nullptr && settings->isCurveDragAddsPoints() && isSnapAddBand && width >= 1.0 &&
		height >= 1.0 && hoveredPoint.isNone() && getPoint(grabbedPoint) == nullptr && curves != nullptr &&
		!isMouseOutside && !isPanningNow && !(layer != nullptr && layer->hidePoints);
	if (isWanted)
	{
		CPixelPoint nearest{0.0, 0.0};
		curves->findNearestCurvePoint(CPixelPoint{pointerX, pointerY}, nearest, isSnapAddBandToCurrent, kSnapDistance);
		// The graph leaves the nearest point at its origin when no curve lies within reach.
		const bool isFound = nearest.x != 0.0 || nearest.y != 0.0;
		// A marker next to an editable point would offer a new band where one can be grabbed, so
		// it is left out there.
		if (isFound && findPointViewAt(true, false, true, nearest.x, nearest.y, kSnapDistance) < 0)
		{
			// Stored as fractions of the view with y pointing up: at a height of 200, pixel row 50
			// becomes 0.75.
			snapX = nearest.x / width;
			snapY = 1.0 - nearest.y / height;
		}
	}
	if (isSnapCoordinateMoved(oldX, snapX) || isSnapCoordinateMoved(oldY, snapY))
		invalidate();
}

CErrorChain* CControlSurfaceBase::onGraphUpdated()
{
	// Weights come first, since they rebuild the point views that updateSnapPoint searches.
	if (CErrorChain* error = updatePointWeights())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateSnapPoint();
	return nullptr;
}

// A band on a steep part of the curve weighs less, so that a glued drag moves it as far along the
// curve as a band on a flat part.
CErrorChain* CControlSurfaceBase::updatePointWeights()
{
	// Outside glued mode, in simple-xy mode or without a graph this returns early, and the weights
	// and curve values stay as they were.
	CLayerData* layer = getLayer(currentLayer);
	const CGraph* curves = dynamic_cast<CGraph*>(graph.get());
	if (!getAttrBool("is-glued-mode") || isSimpleXYMode || layer == nullptr || curves == nullptr)
		return nullptr;
	const double width = viewWidth();
	const double height = viewHeight();
	for (std::int32_t i = 0; i < layer->pointCount; ++i)
	{
		CPointData& point = *getPointData(*layer, i);
		bool isFound = false;
		point.curveValue = curves->getCurveValueAt(-1, point.rawX, &isFound, point.rawY);
		// The weight of a flat curve, which also holds when the slope can't be measured.
		point.weight = 1.0;
		// A view without width has no pixel to measure the slope over.
		if (width <= 0.0)
			continue;
		bool hasBefore = false;
		bool hasAfter = false;
		// Samples the curve one pixel to the left and right of the band, hence the factor 0.5
		// below.
		const double before = curves->getCurveValueAt(i, point.rawX - 1.0 / width, &hasBefore, 0.0);
		const double after = hasBefore ? curves->getCurveValueAt(i, point.rawX + 1.0 / width, &hasAfter, 0.0) : 0.0;
		if (!hasBefore || !hasAfter)
			continue;
		// Slope in pixels of height per pixel of width: a rise of 0.02 over the two pixels at
		// height 200 gives 0.02 * 200 * 0.5 = 2, and so a weight of about 0.67.
		const double slope = std::min(std::fabs((after - before) * height * 0.5), kWeightSlopeLimit);
		point.weight = std::sqrt(1.0 / std::sqrt(slope * slope + 1.0));
	}
	// From here on the focus and the cursor use the curve value as the vertical place of a point;
	// the views are rebuilt to match.
	isGluedReposition = true;
	if (CErrorChain* error = rebuildPointViews())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateLayout(), getFullName());
}

CErrorChain* CControlSurfaceBase::switchSelectionSet()
{
	if (selection != nullptr && selectionKey.equals(requestedSelectionKey))
		return nullptr;
	// A reference into the map, so assigning it below also stores the new set there, where the
	// destructor finds it.
	CControlSurfaceSelection*& found = selections[requestedSelectionKey];
	if (found == nullptr)
	{
		found = zemNew<CControlSurfaceSelection>();
		if (CErrorChain* error = found->bindSurface(this))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	CControlSurfaceSelection* previous = selection;
	// Key and set change together; the test at the top relies on the key describing the set in
	// use.
	selectionKey = requestedSelectionKey;
	selection = found;
	if (previous != nullptr && previous != selection)
	{
		// Carried points may not exist in the new group, so invalid ones are dropped afterwards,
		// not before.
		carryClickedPoints(*previous);
		selection->dropInvalid();
	}
	return nullptr;
}

// A selection parameter that every group shares names one band for all of them: the clicked
// points of its layer follow into the new group's selection.
void CControlSurfaceBase::carryClickedPoints(const CControlSurfaceSelection& previous)
{
	for (std::int32_t i = 0; i < layers.count(); ++i)
	{
		CUIParam* sel = layers[i]->param(kParamSelection);
		// Just layers whose selection parameter is active and shared by all groups take part;
		// others keep what the new group's set remembers.
		if (sel == nullptr || sel->getBridge() == nullptr || !sel->isUIParamActive() || !sel->getBridge()->isSingleGroup())
			continue;
		// Collected first, because removing from the selection changes the list being walked.
		CArray<CPointRef> own;
		for (const CPointRef& ref : selection->getPoints())
			if (ref.layer == i)
				own.add(ref);
		for (const CPointRef& ref : own)
			selection->remove(ref);
		for (const CPointRef& ref : previous.getClickedPoints())
			if (ref.layer == i)
				selection->add(ref, true);
	}
}

// A point edited from the keyboard or a readout brings the pointer along and becomes the selection.
void CControlSurfaceBase::followCursor(CLayerData& layer, std::int32_t layerIndex, std::int32_t from, std::int32_t to)
{
	for (std::int32_t i = std::max(from, 0); i < to; ++i)
	{
		CPointData& point = *getPointData(layer, i);
		if (!point.cursorFollowPending)
			continue;
		// Cleared before the cursor moves, so one request moves it once even if the move leads
		// back to this method.
		point.cursorFollowPending = false;
		const double level = isGluedReposition ? point.curveValue : point.y;
		// From plot fractions to view pixels, with y turned over: with plotWidth 401, plotX 10 and
		// x 0.5 the cursor goes to 210, and a level of 0.25 with plotHeight 200 and plotY 0 goes
		// to 150.
		moveMouseCursorInView((plotWidth - 1.0) * point.x + plotX, (1.0 - level) * plotHeight + plotY);
		if (selection != nullptr)
			selection->selectOnly(CPointRef{layerIndex, i});
	}
}

// Simple-xy mode while the xy parameter's own group holds no elements yet: the points come from
// the first group of the bridge's record that holds some, and the next edit writes them whole.
bool CControlSurfaceBase::readSimpleXYFromBridge(CLayerData& layer, std::int32_t layerIndex)
{
	CUIParam* xy = layer.param(kParamXY);
	CParamBridge* bridge = xy != nullptr ? xy->getBridge() : nullptr;
	// False tells onLayerParamChange to go on with its normal reading.
	if (!isSimpleXYMode || bridge == nullptr || !xy->isUIParamActive())
		return false;
	// Set even if no group turns out to hold points: the parameter is empty, so the next edit has
	// to write the layer whole.
	isSimpleXYPending = true;
	const CAudioInterfaceClient* client = interfaceClient.get();
	// Without a client the number of groups is unknown, and just group 0 is searched.
	const std::int32_t groups = client != nullptr ? client->getGroupCount() : 1;
	for (std::int32_t group = 0; group < groups; ++group)
	{
		const std::int32_t count = bridge->getElementCount(group);
		if (count < 1)
			continue;
		// Set directly, because setPointCount would call onLayerParamChange, which takes the count
		// from the parameters again and not from the bridge's record.
		layer.pointCount = count;
		for (std::int32_t j = 0; j < count; ++j)
		{
			const CUIParamValues stored = bridge->getValues(group, j);
			CPointData& point = *getPointData(layer, j);
			// The normalized values are used as positions as they are, so raw and clamped position
			// start out the same.
			point.x = point.rawX = bridge->convertValueToNorm(0, stored[0]);
			point.y = point.rawY = bridge->convertValueToNorm(1, stored[1]);
		}
		updatePointOrder(layerIndex);
		requestLayoutUpdate();
		return true;
	}
	return true;
}

} // namespace zem
