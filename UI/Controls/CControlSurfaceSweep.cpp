/*
 * Puts temporary bands on the surface when a sweep begins and takes them away when it ends. begin
 * gathers the audio groups, adds a band per group through the surface and records each one in the
 * points map, which end walks to remove them. begin also saves the unit titles, and in simple XY
 * mode the current layer, before replacing them, so a begin has to be matched by an end that puts
 * them back. Neither does anything until init has set the surface. A failing surface call stops
 * the step where it is and its error is passed up.
 */
#include "UI/Controls/CControlSurfaceSweep.h"

#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CGraph.h"

#include <algorithm>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceSweep");

namespace zem {

namespace {

bool holdsGroup(const CArray<int>& list, int value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

// Keeps the groups distinct. The points map holds one band per group, so adding a band twice for
// one group would overwrite the first reference and end could no longer remove that band.
void addGroupOnce(CArray<int>& list, int value)
{
	if (!holdsGroup(list, value))
		list.add(value);
}

} // namespace

CErrorChain* CControlSurfaceSweep::init(CControlSurfaceBase* owner)
{
	surface = owner;
	filterType = surface->getAttrInt("temp-point-filter-mode");
	if (filterType != -1)
		audioGroups.bind(surface, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
	const std::int32_t named = surface->findLayerByName(surface->getAttrString("temp-point-layer-name"));
	// A name that matches no layer leaves the default layer 0 in place.
	if (named >= 0)
		layer = named;
	return nullptr;
}

void CControlSurfaceSweep::collectGroups()
{
	groups.clear();
	if (CValueList* list = audioGroups.get())
		for (const CString* item : list->getItems())
		{
			// The last semicolon counts, so a title may contain some itself: "A;B;3" gives 3 and,
			// made 0-based, group 2. Items without a semicolon are passed over.
			const std::int32_t separator = item->findLast(";");
			if (separator < 0)
				continue;
			addGroupOnce(groups, item->substring(separator + 1).toInt(0) - 1);
		}
	const CControlSurfaceStructs::CLayerData* current = surface->getLayer(surface->getCurrentLayer());
	if (current != nullptr && current->param(CControlSurfaceStructs::kParamCount) != nullptr)
		addGroupOnce(groups, current->param(CControlSurfaceStructs::kParamCount)->getGroup());
}

CErrorChain* CControlSurfaceSweep::addIn(std::int32_t group, double x, double y, bool isCurrent)
{
	if (CErrorChain* error = surface->addPoint(surface->getCurrentLayer(), true, group, x, y))
		return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	const CPointRef added = surface->getAddedPoint();
	// No band added is not an error: the group simply gets no entry, so end has nothing to remove
	// for it.
	if (added.isNone())
		return nullptr;
	points[group] = added;
	if (isCurrent)
	{
		sweepPoint = added;
		if (CControlSurfaceSelection* selection = surface->getSelection())
		{
			selection->clear(true);
			selection->add(added, true);
		}
	}
	return nullptr;
}

CErrorChain* CControlSurfaceSweep::begin(double x, double y)
{
	if (surface == nullptr)
		return nullptr;
	if (surface->isSimpleXYParamMode())
	{
		// The layer is switched before the groups are collected and the bands added, as both work
		// on the surface's current layer.
		savedLayer = surface->getCurrentLayer();
		surface->setCurrentLayer(layer);
	}
	points.clear();
	sweepPoint = CPointRef{};
	collectGroups();
	const std::int32_t current = surface->getLayerGroup(surface->getCurrentLayer());
	for (int group : groups)
		if (group != current)
			if (CErrorChain* error = addIn(group, x, y, false))
				return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	if (holdsGroup(groups, current))
		if (CErrorChain* error = addIn(current, x, y, true))
			return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	if (CErrorChain* error = setUnitTitles(CString("Hz"), CString("dB"), true))
		return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	return ZEM_PASS_UP_OBJ(setGraphFlags(1), surface->getFullName());
}

CErrorChain* CControlSurfaceSweep::end()
{
	if (surface == nullptr)
		return nullptr;
	// The references in the order first met, each with the groups it was added in.
	CArray<CPointRef> refs;
	CPtrList<CArray<std::int32_t>> groupsOf;
	for (const auto& entry : points)
	{
		const CPointRef& ref = entry.value;
		const CControlSurfaceStructs::CLayerData* owner = surface->getLayer(ref.layer);
		if (owner == nullptr)
			continue;
		CUIParam* width = owner->param(CControlSurfaceStructs::kParamBandwidth);
		// The width is read while the band still exists; the removal below takes its parameter
		// element away.
		if (ref == sweepPoint && width != nullptr)
			bandwidth = width->getValue(ref.point)[0];
		std::int32_t found = -1;
		// Groups sharing one point are merged into a single removal: entries 0 and 1 at point
		// (2,5) and 3 at (2,6) give two references with the groups {0, 1} and {3}.
		for (std::int32_t i = 0; i < refs.count() && found < 0; ++i)
			found = refs[i] == ref ? i : -1;
		if (found < 0)
		{
			refs.add(ref);
			groupsOf.addNew();
			found = refs.count() - 1;
		}
		groupsOf[found]->add(entry.key);
	}
	for (std::int32_t i = 0; i < refs.count(); ++i)
		if (CErrorChain* error = surface->removePoints(refs[i], true, -1, false, groupsOf[i]))
			return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	points.clear();
	sweepPoint = CPointRef{};
	if (CErrorChain* error = setUnitTitles(savedTitleX, savedTitleY, false))
		return ZEM_PASS_UP_OBJ(error, surface->getFullName());
	if (surface->isSimpleXYParamMode() && savedLayer >= 0)
	{
		surface->setCurrentLayer(savedLayer);
		savedLayer = -1;
	}
	return ZEM_PASS_UP_OBJ(setGraphFlags(0), surface->getFullName());
}

CErrorChain* CControlSurfaceSweep::setUnitTitles(const CString& titleX, const CString& titleY, bool doSave)
{
	CCaption* labelX = nullptr;
	CCaption* labelY = nullptr;
	if (CErrorChain* error = surface->findObjectByAttr(CString("label-units-x"), labelX, true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = surface->findObjectByAttr(CString("label-units-y"), labelY, true))
		return ZEM_PASS_UP(error);
	if (doSave)
	{
		// Saving happens only on the way in. If end saved too, it would store the sweep's own "Hz"
		// and "dB" as the titles to restore.
		savedTitleX = labelX->getAttrString("title");
		savedTitleY = labelY->getAttrString("title");
	}
	if (CErrorChain* error = labelX->setAttrLiteral(CString("title"), titleX, true))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(labelY->setAttrLiteral(CString("title"), titleY, true));
}

// Without a graph there is nothing to tell.
CErrorChain* CControlSurfaceSweep::setGraphFlags(std::int32_t value)
{
	CGraph* graph = dynamic_cast<CGraph*>(surface->graph.get());
	if (graph == nullptr)
		return nullptr;
	if (CErrorChain* error = graph->setAttrInt(CString("is-sum-ignores-current-graph"), value, true))
		return ZEM_PASS_UP(error);
	if (surface->isSimpleXYParamMode())
		return ZEM_PASS_UP(graph->setAttrInt(CString("is-sweep-mode"), value, true));
	return nullptr;
}

} // namespace zem
