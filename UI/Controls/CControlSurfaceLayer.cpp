/*
 * Feeds one layer of a control surface from an object tree: attributes, child points and UI
 * parameters end up in a record that the surface keeps for the layer. init() has to register
 * first, since record() finds that data by the index it obtains; initChilds() then builds the
 * first points. Later changes take one of two ways: handlers for point defaults and spreading
 * store a field here and go through rebuildPoints(), the others write into the record. Parameter
 * events are passed on to the surface with the layer's index.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurface.h"

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceLayer");

namespace zem {

namespace {

// 0 "point", 3 "anchor"; -1 for any other text.
std::int32_t kindOf(const CString& text)
{
	if (text.equals("anchor"))
		return CControlSurfaceStructs::kKindAnchor;
	if (text.equals("point"))
		return CControlSurfaceStructs::kKindPoint;
	// Callers read a negative kind as no choice: a child point takes the layer's default, and
	// attrKind() keeps the kind it has.
	return -1;
}

// An attribute that is present but empty counts as not given, so the caller uses its fallback
// instead of converting an empty text to a number or flag.
bool hasValue(const CObject& object, const char* name)
{
	return object.hasAttr(name) && !object.getAttrString(name).isEmpty();
}

} // namespace

CControlSurfaceLayer::CControlSurfaceLayer()
{
	// No view: nothing to disable while a parameter is missing.
	isDisabledWhenAbsent = false;
	isDisabledWhenInactive = false;
}

CControlSurfaceLayer::~CControlSurfaceLayer() = default;

CErrorChain* CControlSurfaceLayer::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString("^"), surface))
	{
		// The other methods take a non-null surface as a sign that there is one to talk to, so a
		// failed lookup must leave null behind.
		surface = nullptr;
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Must come before the first use of record(), which looks the layer up by this index; until
	// here it is -1.
	layerIndex = surface->registerLayer(getShortName());
	record()->filterModeValueList = resolveFullName(getAttrString("filter-mode-value-list"));
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The points come after the base call because, without a "point-count", they are made from the
	// children and their attributes.
	return ZEM_PASS_UP_OBJ(rebuildPoints(), getFullName());
}

// Looked up on each call, so no pointer to the surface's data is held here. Null without a surface
// or when getLayer() knows no such index, hence the tests in the attribute handlers.
CControlSurfaceStructs::CLayerData* CControlSurfaceLayer::record() const
{
	return surface != nullptr ? surface->getLayer(layerIndex) : nullptr;
}

void CControlSurfaceLayer::redrawSurface() const
{
	if (surface != nullptr)
		surface->requestLayoutUpdate();
}

// ---- UI parameters ----

void CControlSurfaceLayer::onRegisterUIParam(CUIParam* uiParam)
{
	const std::int32_t role = CControlSurfaceStructs::paramRoleOf(uiParam->getShortName());
	CControlSurfaceStructs::CLayerData* layer = record();
	// A short name without a role is ignored, as is any parameter that arrives before the layer
	// has a record.
	if (role < 0 || layer == nullptr)
		return;
	// A later parameter with the same role takes over the slot. The count parameter is also
	// remembered here, so that onUIParamChange() can recognise it by pointer.
	layer->params[role] = uiParam;
	if (role == CControlSurfaceStructs::kParamCount)
		countParam = uiParam;
}

// Activation only asks the surface to update the layer's activity, while the deactivation of a
// single parameter sets the layer inactive outright.
void CControlSurfaceLayer::onUIParamActivate(CUIParam*)
{
	if (surface != nullptr)
		surface->updateLayerActivity(layerIndex);
}

void CControlSurfaceLayer::onUIParamDeactivate(CUIParam*)
{
	if (surface != nullptr)
		surface->setLayerInactive(layerIndex);
}

CErrorChain* CControlSurfaceLayer::onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	if (surface == nullptr)
		return nullptr;
	if (uiParam == countParam)
	{
		// The count goes through the "point-count" attribute because rebuildPoints() reads it from
		// there. The rebuild is done before the change is passed on, so the surface handles it
		// with the new points in place.
		const double points = uiParam->getValue(0, uiParam->getGroup())[0];
		if (CErrorChain* error = setAttrDouble(CString("point-count"), points, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = rebuildPoints())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(surface->onLayerParamChange(layerIndex, uiParam, first, count), getFullName());
}

// ---- The initial points ----

CErrorChain* CControlSurfaceLayer::rebuildPoints()
{
	// Replaces the whole set of points, positions included. Before registration there is no record
	// and the call does nothing, so values set that early wait in their fields for the next
	// rebuild.
	if (record() == nullptr)
		return nullptr;
	std::int32_t n = roundToInt32(getAttrDouble("point-count"));
	// A count that rounds to 0 selects the children as the source. A negative count stays in count
	// mode and yields no points.
	const bool isCountMode = n != 0;
	if (!isCountMode)
	{
		// The children are counted in a pass of their own, since the spacing depends on the total.
		n = 0;
		for (std::int32_t i = 0; i < getChildCount(); ++i)
			n += getChild(i)->getTag().equals("ui:cs-point") ? 1 : 0;
	}
	// The spread covers 0 to 1 with both ends: n = 5 gives start 0 and step 0.25, so 0, 0.25, 0.5,
	// 0.75 and 1. A single point sits at 0.5 with step 0, which also avoids a division by zero.
	const double start = n < 2 ? 0.5 : 0.0;
	const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
	CPtrList<CPointData> points;
	if (isCountMode)
		makeCountPoints(points, n, start, step);
	else
		makeChildPoints(points, start, step);
	record()->defaultPoint = defaultPoint;
	// If this fails, the new points are not handed over, though the default point is already
	// stored in the record.
	if (CErrorChain* error = surface->setPointCount(layerIndex, points.count()))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	surface->setLayerPoints(layerIndex, points);
	return nullptr;
}

void CControlSurfaceLayer::makeCountPoints(CPtrList<CPointData>& points, std::int32_t n, double start, double step) const
{
	for (std::int32_t k = 0; k < n; ++k)
	{
		CPointData* point = points.add(CPointData{});
		point->labelBase = defaultPoint.labelBase;
		point->color = defaultPoint.color;
		point->kind = defaultPoint.kind;
		point->fixedX = defaultPoint.fixedX;
		point->fixedY = defaultPoint.fixedY;
		// Without balancing the points all start at 0, 0. Balanced with n = 3, point 1 has spread
		// 0.5: it starts at x 0, y 0.5, or at x 0.5, y 0 when vertical.
		const double spread = isBalanced ? start + k * step : 0.0;
		point->x = point->rawX = isVertical ? spread : 0.0;
		point->y = point->rawY = isVertical ? 0.0 : spread;
	}
}

// One point per "ui:cs-point" child; these keep the default label "1".
void CControlSurfaceLayer::makeChildPoints(CPtrList<CPointData>& points, double start, double step) const
{
	// Counts point children only, so a child with another tag between them leaves no gap in the
	// spread.
	std::int32_t k = 0;
	for (std::int32_t i = 0; i < getChildCount(); ++i)
	{
		const CObject& child = *getChild(i);
		if (!child.getTag().equals("ui:cs-point"))
			continue;
		CPointData* point = points.add(CPointData{});
		const std::int32_t color = child.getAttrInt("color");
		// -1 means that the child has no colour of its own.
		point->color = color == -1 ? defaultPoint.color : color;
		point->fixedX = hasValue(child, "is-fixed-x") ? child.getAttrBool("is-fixed-x") : defaultPoint.fixedX;
		point->fixedY = hasValue(child, "is-fixed-y") ? child.getAttrBool("is-fixed-y") : defaultPoint.fixedY;
		const std::int32_t kind = kindOf(child.getAttrString("kind"));
		point->kind = kind >= 0 ? kind : defaultPoint.kind;
		const double spread = start + k * step;
		const double x = isVertical && isBalanced ? spread : 0.0;
		const double y = isVertical || !isBalanced ? 0.0 : spread;
		// Each axis falls back separately: a child that gives only x still gets its y from the
		// spread.
		point->x = point->rawX = hasValue(child, "x") ? child.getAttrDouble("x") : x;
		point->y = point->rawY = hasValue(child, "y") ? child.getAttrDouble("y") : y;
		++k;
	}
}

// ---- Attributes ----

template <typename T>
CErrorChain* CControlSurfaceLayer::setAndRebuild(T& field, T value)
{
	// The early return matters because a rebuild would put the points back to their initial places
	// even though nothing changed.
	if (field == value)
		return nullptr;
	field = value;
	return ZEM_PASS_UP_OBJ(rebuildPoints(), getFullName());
}

CErrorChain* CControlSurfaceLayer::attrBasePointNum(CAttrValue& value)
{
	const CString& text = value.getString();
	if (text.isEmpty())
		return nullptr;
	// The character's code is stored, so "A" gives 65. The cast is there because setAndRebuild()
	// needs field and value to be of one type.
	return setAndRebuild(defaultPoint.labelBase, static_cast<std::int32_t>(text.charAt(0)));
}

CErrorChain* CControlSurfaceLayer::attrColor(CAttrValue& value)
{
	return setAndRebuild(defaultPoint.color, value.getInt());
}

CErrorChain* CControlSurfaceLayer::attrColorSwatch(CAttrValue&)
{
	CColorSwatch* swatch = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("color-swatch"), swatch, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Finding no swatch is not an error; an earlier binding then stays.
	if (swatch == nullptr || record() == nullptr)
		return nullptr;
	record()->colorSwatch.bind(surface, swatch->getFullName(), CString(), nullptr, CString());
	record()->colorSwatch.setRequired(true);
	if (surface != nullptr)
		surface->invalidate();
	return nullptr;
}

// Used when freeform drawing is switched off, to decide which points are dropped; setting it
// leaves the present points alone.
CErrorChain* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttrValue& value)
{
	if (record() != nullptr)
		record()->freeformDistanceThreshold = value.getDouble();
	return nullptr;
}

// Takes effect the next time freeform drawing is switched on. It is stored as given, because
// setFreeformDrawing() clamps it to 2 up to kMaxFreeformPoints.
CErrorChain* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttrValue& value)
{
	if (record() != nullptr)
		record()->freeformPointCount = value.getInt();
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrIsBalanced(CAttrValue& value)
{
	return setAndRebuild(isBalanced, value.getBool());
}

CErrorChain* CControlSurfaceLayer::attrIsDragSegments(CAttrValue& value)
{
	if (record() != nullptr)
		record()->dragSegments = value.getBool();
	redrawSurface();
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrIsEditable(CAttrValue& value)
{
	if (record() != nullptr)
		record()->editable = value.getBool();
	redrawSurface();
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrIsFixedX(CAttrValue& value)
{
	return setAndRebuild(defaultPoint.fixedX, value.getBool());
}

CErrorChain* CControlSurfaceLayer::attrIsFixedY(CAttrValue& value)
{
	return setAndRebuild(defaultPoint.fixedY, value.getBool());
}

CErrorChain* CControlSurfaceLayer::attrIsSorted(CAttrValue& value)
{
	CControlSurfaceStructs::CLayerData* layer = record();
	if (layer == nullptr)
		return nullptr;
	const bool sorted = value.getBool();
	const bool becameSorted = sorted && !layer->sorted;
	layer->sorted = sorted;
	// Only the step from unsorted to sorted reorders the points; switching sorting off keeps the
	// order they have.
	if (becameSorted)
		surface->updatePointOrder(layerIndex);
	return nullptr;
}

// Sorting and neighbour limits work on y; the points stay as they are.
CErrorChain* CControlSurfaceLayer::attrIsVertical(CAttrValue& value)
{
	// The field steers the next rebuild, the record's copy is for the surface.
	isVertical = value.getBool();
	CControlSurfaceStructs::CLayerData* layer = record();
	if (layer == nullptr)
		return nullptr;
	layer->vertical = isVertical;
	// The sort axis may just have changed, so a sorted layer is put in order again.
	if (layer->sorted)
		surface->updatePointOrder(layerIndex);
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrIsHidden(CAttrValue& value)
{
	if (record() != nullptr)
		record()->visible = !value.getBool();
	redrawSurface();
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrLinkedLayer(CAttrValue& value)
{
	if (record() != nullptr)
		record()->linkedLayer = value.getString();
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrKind(CAttrValue& value)
{
	const std::int32_t kind = kindOf(value.getString());
	// An unknown text is ignored without an error.
	if (kind < 0)
		return nullptr;
	return setAndRebuild(defaultPoint.kind, kind);
}

CErrorChain* CControlSurfaceLayer::attrMinDistance(CAttrValue& value)
{
	if (record() != nullptr)
		record()->minDistance = value.getDouble();
	return nullptr;
}

// Bound by the range's full name; an empty value binds nothing.
CErrorChain* CControlSurfaceLayer::bindMinMax(const char* attr, CTarget<CMinMax*>& target, bool listens)
{
	CMinMax* range = nullptr;
	// Passed up without an object name; the callers add it.
	if (CErrorChain* error = findObjectByAttr(CString(attr), range, false))
		return ZEM_PASS_UP(error);
	if (range == nullptr)
		return nullptr;
	// The x and y ranges listen for updates, the alternative y range does not.
	if (listens)
		target.listenEvent(CString("min-max-update"), CString("min-max-update"));
	target.bind(surface, range->getFullName(), CString(), nullptr, CString());
	return nullptr;
}

CErrorChain* CControlSurfaceLayer::attrMinMaxX(CAttrValue&)
{
	// The test has to precede the call, which takes a reference to a member of the record.
	if (record() == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(bindMinMax("min-max-x", record()->minMaxX, true), getFullName());
}

CErrorChain* CControlSurfaceLayer::attrMinMaxY(CAttrValue&)
{
	if (record() == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(bindMinMax("min-max-y", record()->minMaxY, true), getFullName());
}

CErrorChain* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue&)
{
	if (record() == nullptr)
		return nullptr;
	if (CErrorChain* error = bindMinMax("min-max-y-alt", record()->minMaxYAlt, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Read from the target, not the attribute: a lookup that finds nothing leaves an earlier
	// binding, and the flag then still matches it.
	record()->isMinMaxYAltBound = record()->minMaxYAlt.get() != nullptr;
	return nullptr;
}

} // namespace zem
