#pragma once

namespace zem {

// One row of inline children of an area, with the nodes of its extents (owned by the area).
struct CInlineRow
{
	// Indexes in the area's child list; the range may hold children that are not members.
	int first = 0;
	int last = 0;
	// Sum of the members' outer sizes along the flow.
	int mainExtent = -1;
	// Largest outer size of the members across the flow.
	int crossExtent = -1;
	// The same without members whose size along (across) the flow is balanced or a ratio.
	int mainExtentFixed = -1;
	int crossExtentFixed = -1;
};

} // namespace zem
