#pragma once

namespace zem {

class CViewArea;

// One number of the layout graph: a constant, or the result of a small program over other
// nodes. Lives in a page of the graph and never moves, so `value` may be read through a pointer
// for as long as the node is in use. Main thread only.
struct CLayoutNode
{
	static constexpr int kProgramRoom = 12;
	static constexpr int kDependantRoom = 3;
	// `nextFree` of a node in use.
	static constexpr int kInUse = -2;

	double value;
	// Queued for an area update whenever `value` changes.
	CViewArea* area;
	// Point at the rooms below until a list outgrows them; the block then stays with the node.
	int* program;
	int* dependants;
	int programCount;
	int programCapacity;
	int dependantCount;
	int dependantCapacity;
	// The next free id while the node is free (-1 ends the list), kInUse otherwise.
	int nextFree;
	int programRoom[kProgramRoom];
	// Every node whose program reads this one, each id once.
	int dependantRoom[kDependantRoom];
};

} // namespace zem
