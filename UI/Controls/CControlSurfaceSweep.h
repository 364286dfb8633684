#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceStructs.h"

#include <cstdint>

namespace zem {

class CControlSurfaceBase;
class CErrorChain;

// Listening to one region of the key: while the button is held after a sweep press, a
// temporary band of a fixed type sits under the pointer in every active audio group; the release
// removes them again. No undo step is made. The width the band had at the end of a sweep is
// where the next one starts. Main thread.
class CControlSurfaceSweep
{
public:
	using CPointRef = CControlSurfaceStructs::CPointRef;

	// "temp-point-filter-mode", "temp-point-audio-groups" and "temp-point-layer-name".
	[[nodiscard]] CErrorChain* init(CControlSurfaceBase* owner);
	// Temporary bands at the pointer (view pixels); the current group's is selected.
	[[nodiscard]] CErrorChain* begin(double x, double y);
	// Removes them; the unit labels and the graph as before.
	[[nodiscard]] CErrorChain* end();
	// The 0-based groups of the value list's items ("title;n", n from 1) and the current layer's.
	void collectGroups();
	bool isRunning() const { return !points.isEmpty(); }

	// Plain bandwidth value of the temporary bands.
	double bandwidth = 0.5;
	// Filter type of the temporary bands; -1: none set.
	std::int32_t filterType = -1;
	std::int32_t layer = 0;
	// Audio group to the temporary band added in it.
	CTreeMap<int, CPointRef> points;
	CPointRef sweepPoint;
	CArray<int> groups;
	CTarget<CValueList*> audioGroups;
	std::int32_t savedLayer = -1;
	CString savedTitleX;
	CString savedTitleY;
	CControlSurfaceBase* surface = nullptr;

private:
	[[nodiscard]] CErrorChain* addIn(std::int32_t group, double x, double y, bool isCurrent);
	[[nodiscard]] CErrorChain* setUnitTitles(const CString& titleX, const CString& titleY, bool doSave);
	[[nodiscard]] CErrorChain* setGraphFlags(std::int32_t value);
};

} // namespace zem
