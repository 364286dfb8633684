#pragma once

#include "Core/CArray.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace zem {

// The selected points of one selection key (one audio group and bridge), the current point whose
// values the readouts show, and the point waiting to become current once it exists. Main thread.
class CControlSurfaceSelection
{
public:
	using CPointRef = CControlSurfaceStructs::CPointRef;

	const CArray<CPointRef>& getPoints() const { return points; }
	bool contains(const CPointRef& ref) const;
	// Appends the point unless it is selected already.
	void add(const CPointRef& ref);
	void clear() { points.clear(); }

	// Every selected point's reference through the function (a re-sort moved the points).
	template <typename Remap>
	void remap(Remap remapRef)
	{
		for (CPointRef& ref : points)
			remapRef(ref);
	}

	const CPointRef& getCurrentPoint() const { return currentPoint; }
	void setCurrentPoint(const CPointRef& ref) { currentPoint = ref; }
	const CPointRef& getPendingPoint() const { return pendingPoint; }
	void setPendingPoint(const CPointRef& ref) { pendingPoint = ref; }

private:
	CArray<CPointRef> points;
	CPointRef currentPoint;
	CPointRef pendingPoint;
};

} // namespace zem
