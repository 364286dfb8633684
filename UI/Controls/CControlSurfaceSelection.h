#pragma once

#include "Core/CArray.h"
#include "UI/Controls/CControlSurfaceStructs.h"

#include <cstdint>

namespace zem {

class CControlSurfaceBase;
class CErrorChain;
class CUIParam;

// The selected points of one selection key (one audio group and bridge). The current point whose
// values the readouts show, and the point waiting to become current, belong to the surface: every
// key's selection works on the same ones. The layers' selection parameters carry the selected band
// (index + 1, 0 for none), so other controls and the host see it and the surface follows a band
// selected elsewhere. Main thread.
class CControlSurfaceSelection
{
public:
	using CPointRef = CControlSurfaceStructs::CPointRef;

	[[nodiscard]] CErrorChain* bindSurface(CControlSurfaceBase* owner);

	const CArray<CPointRef>& getPoints() const { return points; }
	const CArray<CPointRef>& getClickedPoints() const { return clickedPoints; }
	const CArray<CPointRef>& getSegmentPoints() const { return segmentPoints; }
	std::int32_t getSegment() const { return segment; }
	bool contains(const CPointRef& ref) const;

	// Appends a selectable point once; a click's points are the ones carried to another key's
	// selection, a point added otherwise stops being one.
	void add(const CPointRef& ref, bool isClicked = false);
	void remove(const CPointRef& ref);
	// With publish the selection parameters say no band.
	void clear(bool doPublish = false);
	void selectOnly(const CPointRef& ref);
	// A click at pixel (x, y): the point under it (toggled with isToggle), else with isSegment the
	// segment under it with both its ends.
	[[nodiscard]] CErrorChain* selectAt(bool isToggle, bool isEditableOnly, bool isSegment, double x, double y);
	// "sel-next" (+1) and "sel-prev" (-1): the next point view by pixel x, wrapping at the ends.
	[[nodiscard]] CErrorChain* selectNeighbour(std::int32_t direction);
	// The band number (index + 1) into the point's layer's selection parameter; 0 into the
	// current point's layer's parameter when that one has another bridge.
	void publishToParams(const CPointRef& ref);

	[[nodiscard]] CErrorChain* setCurrentPoint(const CPointRef& ref, bool doClearPending = false);
	void setPendingPoint(const CPointRef& ref);
	// The drawing makes the band a selection parameter named current.
	void commitPendingPoint();
	const CPointRef& getCurrentPoint() const;
	const CPointRef& getPendingPoint() const;

	// True while nothing is selected: a value control then changes every band.
	bool isSelectedParamElement(CUIParam* uiParam, std::int32_t element) const;
	bool isSelectedPointViewAt(double x, double y) const;

	void savePressSnapshot() { pressSnapshot = points; }
	void saveForDrag();
	void restoreAfterDrag();
	void restorePressSnapshot();
	void dropInvalid();

	// Every selected point's reference through the function (a re-sort moved the points).
	template <typename Remap>
	void remap(Remap remapRef)
	{
		for (CArray<CPointRef>* list : {&points, &clickedPoints, &segmentPoints})
			for (CPointRef& ref : *list)
				remapRef(ref);
	}

private:
	static bool removeFirst(CArray<CPointRef>& list, const CPointRef& ref);
	static bool hasRef(const CArray<CPointRef>& list, const CPointRef& ref);
	void emptyAndRepaint();
	CPointRef pointOfNeighbour(std::int32_t direction) const;

	CArray<CPointRef> points;
	CArray<CPointRef> clickedPoints;
	CArray<CPointRef> segmentPoints;
	CArray<CPointRef> pressSnapshot;
	CArray<CPointRef> dragSnapshot;
	std::int32_t segment = -1;
	CControlSurfaceBase* surface = nullptr;
};

} // namespace zem
