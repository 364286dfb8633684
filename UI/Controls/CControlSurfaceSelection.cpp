/*
 * Keeps track of which points of a curve surface are selected, with a second list for those added
 * by a click. The current and pending points live in the surface; in this code only
 * setCurrentPoint() assigns the current one, while publishToParams() writes band numbers to the
 * layers' selection parameters. Publishing compares the new point with the surface's current one,
 * so it has to run while that is still the old point. Snapshots of the list bring back an earlier
 * selection after a drag or a press on a segment. bindSurface() comes first: without a surface
 * nothing can be added.
 */
#include "UI/Controls/CControlSurfaceSelection.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceSelection");

namespace zem {

namespace {

// No point at all. It has static storage, so the getters can return it by reference when there is
// no surface.
const CControlSurfaceStructs::CPointRef kSelectionNoPoint;

} // namespace

CErrorChain* CControlSurfaceSelection::bindSurface(CControlSurfaceBase* owner)
{
	surface = owner;
	return nullptr;
}

bool CControlSurfaceSelection::hasRef(const CArray<CPointRef>& list, const CPointRef& ref)
{
	for (const CPointRef& item : list)
		if (item == ref)
			return true;
	return false;
}

// One removal is enough because add() never enters a ref twice.
bool CControlSurfaceSelection::removeFirst(CArray<CPointRef>& list, const CPointRef& ref)
{
	for (std::int32_t i = 0; i < list.count(); ++i)
		if (list[i] == ref)
		{
			list.removeAt(i);
			return true;
		}
	return false;
}

bool CControlSurfaceSelection::contains(const CPointRef& ref) const
{
	return hasRef(points, ref);
}

void CControlSurfaceSelection::add(const CPointRef& ref, bool isClicked)
{
	if (surface == nullptr || !surface->isPointSelectable(ref))
		return;
	if (!hasRef(points, ref))
		points.add(ref);
	// Adding a point again without a click takes away its clicked mark but keeps it selected.
	if (!isClicked)
		removeFirst(clickedPoints, ref);
	else if (!hasRef(clickedPoints, ref))
		clickedPoints.add(ref);
}

void CControlSurfaceSelection::remove(const CPointRef& ref)
{
	removeFirst(points, ref);
	removeFirst(clickedPoints, ref);
}

// Leaves the parameters alone, so the caller decides what is published. The lists are emptied even
// without a surface.
void CControlSurfaceSelection::emptyAndRepaint()
{
	points.clear();
	clickedPoints.clear();
	if (surface == nullptr)
		return;
	surface->markReadoutsDirty();
	surface->invalidate();
}

void CControlSurfaceSelection::clear(bool doPublish)
{
	// Publishing goes first, so that anything added to the lists while the parameter changes is
	// emptied as well.
	if (doPublish)
		publishToParams(kSelectionNoPoint);
	emptyAndRepaint();
}

void CControlSurfaceSelection::selectOnly(const CPointRef& ref)
{
	// Not clear(true): a parameter shared by the old and the new point then gets just the new band
	// number, with no 0 before it.
	emptyAndRepaint();
	add(ref);
	publishToParams(ref);
}

// A parameter shared with the new point's layer (one bridge) only changes its band number; a
// parameter of its own is cleared. Editor-local selection parameters have no bridge and are
// cleared like one of their own.
void CControlSurfaceSelection::publishToParams(const CPointRef& ref)
{
	if (surface == nullptr)
		return;
	const auto selectionParamOf = [this](std::int32_t layerIndex) -> CUIParam* {
		// A missing layer and a layer without the parameter both give null, so publishing no point
		// only clears the previous parameter.
		const CControlSurfaceStructs::CLayerData* layer = surface->getLayer(layerIndex);
		return layer != nullptr ? layer->param(CControlSurfaceStructs::kParamSelection) : nullptr;
	};
	CUIParam* previous = selectionParamOf(surface->currentPoint.layer);
	CUIParam* next = selectionParamOf(ref.layer);
	const bool isShared = next != nullptr && (previous == next ||
		(previous != nullptr && previous->getBridge() != nullptr && previous->getBridge() == next->getBridge()));
	if (previous != nullptr && !isShared)
		previous->setValue(0, -1, CUIParamValues(0.0));
	// Band numbers start at 1 because 0 means none: point 2 is written as 3.
	if (next != nullptr)
		next->setValue(0, -1, CUIParamValues(static_cast<double>(ref.point + 1)));
}

CErrorChain* CControlSurfaceSelection::selectAt(bool isToggle, bool isEditableOnly, bool isSegment, double x, double y)
{
	if (surface == nullptr)
		return nullptr;
	surface->markReadoutsDirty();
	surface->invalidate();
	const CArray<CControlSurfaceStructs::CPointView>& views = surface->getPointViews();
	if (!views.isEmpty())
	{
		const std::int32_t found = surface->findPointViewAt(isEditableOnly, false, false, x, y, 1e10);
		if (found >= 0)
		{
			const CPointRef ref{views[found].layer, views[found].point};
			if (isToggle && contains(ref))
			{
				// Only the current point is what the parameters show; taking another one out of
				// the selection must not clear them.
				if (ref == surface->currentPoint)
					publishToParams(kSelectionNoPoint);
				remove(ref);
			}
			else
			{
				publishToParams(ref);
				// Added after publishing, so the point ends up marked as clicked whatever the
				// parameter change did to the lists. The earlier selection is kept and the point
				// joins it.
				add(ref, true);
			}
		}
		else if (isSegment)
		{
			// Segments are tried only where no point was found, so a point wins over the line that
			// ends in it.
			segment = surface->findSegmentAt(isEditableOnly, x, y);
			if (segment >= 0)
			{
				surface->lockPointDragHorizontally();
				const CControlSurfaceStructs::CSegment& picked = surface->getSegments()[segment];
				add(picked.start);
				add(picked.end);
				// Both ends are kept here even if add() turned one down as not selectable.
				segmentPoints.clear();
				segmentPoints.add(picked.start);
				segmentPoints.add(picked.end);
			}
		}
	}
	surface->invalidateChangedPoints();
	return nullptr;
}

// Views by their window x (times 1000, a taken key moved to the next free one above so that equal
// x keep their list order); the neighbour of the current point's view, wrapping at the ends.
CControlSurfaceStructs::CPointRef CControlSurfaceSelection::pointOfNeighbour(std::int32_t direction) const
{
	// Needs a surface and at least one view; selectNeighbour() checks both.
	const CArray<CControlSurfaceStructs::CPointView>& views = surface->getPointViews();
	const std::int32_t n = views.count();
	double originX = 0.0;
	double originY = 0.0;
	surface->getWindowOrigin(originX, originY);
	CArray<std::int64_t> keys;
	CArray<int> byX;
	for (std::int32_t i = 0; i < n; ++i)
	{
		// Window x of 10.2, 10.4 and 30 give the keys 10000, 10001 and 30000. std::sort does not
		// keep the order of equal keys, so they have to be unique. The cast comes before the
		// product, which might not fit in 32 bits.
		std::int64_t key = static_cast<std::int64_t>(roundToInt32(originX + views[i].x)) * 1000;
		while (std::find(keys.begin(), keys.end(), key) != keys.end())
			++key;
		keys.add(key);
		byX.add(i);
	}
	std::sort(byX.begin(), byX.end(), [&](int a, int b) { return keys[a] < keys[b]; });
	std::int32_t at = -1;
	for (std::int32_t k = 0; k < n; ++k)
		if (CPointRef{views[byX[k]].layer, views[byX[k]].point} == surface->currentPoint)
			at = k;
	// A current point without a view leaves at = -1: a step of 1 then gives the first view, a step
	// of -1 the last. With four views, a step of 1 from index 3 gives 4 and wraps to 0.
	std::int32_t next = at + direction;
	if (next < 0)
		next = n - 1;
	else if (next >= n)
		next = 0;
	const CControlSurfaceStructs::CPointView& view = views[byX[next]];
	return CPointRef{view.layer, view.point};
}

CErrorChain* CControlSurfaceSelection::selectNeighbour(std::int32_t direction)
{
	if (surface == nullptr || surface->getLayerCount() == 0)
		return nullptr;
	// Without a current point the step goes to point 0 of the current layer, whatever the
	// direction.
	CPointRef target{surface->getCurrentLayer(), 0};
	if (!surface->currentPoint.isNone())
	{
		// Without point views there is nothing to step to.
		if (surface->getPointViews().isEmpty())
			return nullptr;
		target = pointOfNeighbour(direction);
	}
	emptyAndRepaint();
	add(target);
	publishToParams(target);
	return nullptr;
}

CErrorChain* CControlSurfaceSelection::setCurrentPoint(const CPointRef& ref, bool doClearPending)
{
	if (surface == nullptr)
		return nullptr;
	// ref must not refer to the pending point itself when this flag is set, or it would be blank
	// before the lookup below.
	if (doClearPending)
		surface->pendingPoint = CPointRef{};
	if (surface->isSimpleXYParamMode())
		return nullptr;
	const CPointRef before = surface->currentPoint;
	if (surface->getPoint(ref) == nullptr)
	{
		// A ref to no existing point means no current point. The attribute is set first, so a
		// failure leaves the old point in place.
		if (CErrorChain* error = surface->setAttrInt(CString("curpos-band-sel"), -1, true))
			return ZEM_PASS_UP_OBJ(error, surface->getFullName());
		surface->currentPoint = CPointRef{};
	}
	else
	{
		surface->currentPoint = ref;
		if (CErrorChain* error = surface->setAttrInt(CString("curpos-band-sel"), ref.point, true))
			return ZEM_PASS_UP_OBJ(error, surface->getFullName());
		// The selection is not emptied; the current point joins it if it is selectable.
		add(ref);
	}
	if (!(before == surface->currentPoint))
		surface->requestLayoutUpdate();
	return nullptr;
}

void CControlSurfaceSelection::setPendingPoint(const CPointRef& ref)
{
	if (surface != nullptr)
		surface->pendingPoint = ref;
}

void CControlSurfaceSelection::commitPendingPoint()
{
	if (surface == nullptr || surface->pendingPoint.layer == -1 || surface->pendingPoint.point == -1)
		return;
	// This method returns nothing, so errors are released here and the remaining steps still run.
	CErrorChain::release(setCurrentPoint(surface->pendingPoint));
	surface->postUpdateExportedReadouts();
	CErrorChain::release(surface->followCurrentGraphPoint());
	surface->pendingPoint = CPointRef{};
}

// The reference is to the surface's own field and changes with it; copy the value to keep it
// across a change.
const CControlSurfaceStructs::CPointRef& CControlSurfaceSelection::getCurrentPoint() const
{
	return surface != nullptr ? surface->currentPoint : kSelectionNoPoint;
}

const CControlSurfaceStructs::CPointRef& CControlSurfaceSelection::getPendingPoint() const
{
	return surface != nullptr ? surface->pendingPoint : kSelectionNoPoint;
}

// Only the level (xy or y) of the selected bands: a value control scales those and leaves the
// others.
bool CControlSurfaceSelection::isSelectedParamElement(CUIParam* uiParam, std::int32_t element) const
{
	// With nothing selected all elements count as selected, so a value control scales every band.
	if (points.isEmpty())
		return true;
	if (surface == nullptr || uiParam == nullptr)
		return false;
	for (std::int32_t i = 0; i < surface->getLayerCount(); ++i)
	{
		const CControlSurfaceStructs::CLayerData* layer = surface->getLayer(i);
		const bool isLevel = layer->param(CControlSurfaceStructs::kParamXY) == uiParam ||
			layer->param(CControlSurfaceStructs::kParamY) == uiParam;
		// The element index is the point index. A miss does not end the search, as another layer
		// may use the same parameter.
		if (isLevel && contains(CPointRef{i, element}))
			return true;
	}
	return false;
}

bool CControlSurfaceSelection::isSelectedPointViewAt(double x, double y) const
{
	if (surface == nullptr)
		return false;
	for (const CControlSurfaceStructs::CPointView& view : surface->getPointViews())
	{
		// The right and bottom edges are outside: hitX 10 with width 8 covers 10 up to but not
		// including 18. An unselected view does not stop the loop, so a selected one overlapping
		// it is still found.
		const bool inside = x >= view.hitX && x < view.hitX + view.hitWidth && y >= view.hitY && y < view.hitY + view.hitHeight;
		if (inside && contains(CPointRef{view.layer, view.point}))
			return true;
	}
	return false;
}

void CControlSurfaceSelection::saveForDrag()
{
	if (surface != nullptr)
		surface->savedCurrentPoint = surface->currentPoint;
	dragSnapshot = points;
}

void CControlSurfaceSelection::restoreAfterDrag()
{
	points = dragSnapshot;
	// Pair each restore with a saveForDrag(): the snapshot is used up here, and a second restore
	// would empty the selection.
	dragSnapshot.clear();
	if (surface != nullptr)
		publishToParams(surface->savedCurrentPoint);
}

void CControlSurfaceSelection::restorePressSnapshot()
{
	// Does something only while a segment is held; resetting it below makes a repeated call
	// harmless to the selection.
	if (segment == -1)
		return;
	points = pressSnapshot;
	segment = -1;
	segmentPoints.clear();
}

void CControlSurfaceSelection::dropInvalid()
{
	if (surface == nullptr)
		return;
	// Runs backwards so that a removal does not shift entries still to be checked. The snapshots
	// are not filtered.
	for (CArray<CPointRef>* list : {&points, &clickedPoints})
		for (std::int32_t i = list->count() - 1; i >= 0; --i)
			if (surface->getPoint((*list)[i]) == nullptr)
				list->removeAt(i);
}

} // namespace zem
