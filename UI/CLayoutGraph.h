#pragma once

#include "Core/CArray.h"
#include "UI/CLayoutNode.h"

namespace zem {

class CViewArea;

// The reactive graph that holds every layout number of one root view, and the view system's
// four work queues. A node holds a constant or runs a program on a stack machine; when a value
// changes, every node whose program reads it is evaluated again at once (depth first) and the
// owning areas are queued for an area update. Main thread only, no locks.
class CLayoutGraph
{
public:
	// Opcodes of a program; OpConst and OpNode are followed by one operand word.
	enum EOpcode : int
	{
		OpConst = 0, // k: pushes constant k
		OpDiv = 1, // a / b
		OpDivOr = 2, // a / b when b is finite and not zero, else c
		OpHalf = 3,
		OpFloor = 4,
		OpMax = 5,
		OpMaxN = 6, // x1 .. xn, n: the largest of the n values, at least -1e20; n = 0 gives 0
		OpMin = 7,
		OpClamp = 8, // a held between b and c; c when b > c
		OpSub = 9,
		OpMul = 10,
		OpAdd = 11,
		OpRound = 12, // half away from zero
		OpNode = 13, // id: pushes the value of node id
	};

	using CQueue = CArray<CViewArea*>;

	static constexpr int kPageShift = 11;
	static constexpr int kNodesPerPage = 1 << kPageShift;
	static constexpr int kStackSize = 256;
	static constexpr int kMaxLevel = 200;

	CLayoutGraph() = default;
	// Frees the queues, the pages and their program and dependant blocks.
	~CLayoutGraph();
	CLayoutGraph(const CLayoutGraph&) = delete;
	CLayoutGraph& operator=(const CLayoutGraph&) = delete;

	// A node owned by `area`, 0.0; its value's address goes to *valueAddress.
	int addNode(CViewArea* area, double** valueAddress);
	// Dependants become constants with their last value; released ids are reused last first.
	void releaseNode(int id);
	// Index of a pool entry within 1e-4 (relative) of x, appended when none is.
	int addConstant(double x);
	// Installs and evaluates a program; an identical program does nothing, an empty one makes
	// the node a constant. A malformed program is refused with a log line and the node keeps
	// its value as a constant.
	void setProgram(int id, const CArray<int>& program);
	void setProgram(int id, const int* words, int count);
	// The node becomes the constant x.
	void setValue(int id, double x);
	// The node keeps its value as a constant; nothing is evaluated.
	void clearProgram(int id);

	void queueLayout(CViewArea* area) { addToQueue(m_layoutQueue, area, kLayoutMark); }
	void queueCompactSize(CViewArea* area) { addToQueue(m_compactSizeQueue, area, kCompactSizeMark); }
	void queueRepaint(CViewArea* area) { addToQueue(m_repaintQueue, area, kRepaintMark); }
	void queueAreaUpdate(CViewArea* area) { addToQueue(m_areaUpdateQueue, area, kAreaUpdateMark); }
	// Removes the area's first occurrence from every queue.
	void removeArea(CViewArea* area);

	// The whole queue as a detached batch (null when nothing is queued); later additions start a
	// new queue. The taker gives the batch back with releaseQueue.
	CQueue* takeLayoutQueue() { return detach(m_layoutQueue, kLayoutMark); }
	CQueue* takeCompactSizeQueue() { return detach(m_compactSizeQueue, kCompactSizeMark); }
	CQueue* takeRepaintQueue() { return detach(m_repaintQueue, kRepaintMark); }
	CQueue* takeAreaUpdateQueue() { return detach(m_areaUpdateQueue, kAreaUpdateMark); }
	static void releaseQueue(CQueue* queue);

	// Inspection, for the layout passes and tests.
	double value(int id) const { return node(id).value; }
	const double* valueAddress(int id) const { return &node(id).value; }
	int programLength(int id) const { return node(id).programCount; }
	int dependantCount(int id) const { return node(id).dependantCount; }
	int constantCount() const { return m_constants.count(); }
	double constant(int index) const { return m_constants[index]; }
	int nodeCapacity() const { return m_nodeCapacity; }
	bool isInUse(int id) const { return id >= 0 && id < m_freshCount && node(id).nextFree == CLayoutNode::kInUse; }
	const CQueue* layoutQueue() const { return m_layoutQueue; }
	const CQueue* compactSizeQueue() const { return m_compactSizeQueue; }
	const CQueue* repaintQueue() const { return m_repaintQueue; }
	const CQueue* areaUpdateQueue() const { return m_areaUpdateQueue; }

	// The framework's relative change test, shared by the layout code.
	static bool isChange(double oldValue, double newValue);

private:
	CLayoutNode& node(int id) { return m_pages[id >> kPageShift][id & (kNodesPerPage - 1)]; }
	const CLayoutNode& node(int id) const { return m_pages[id >> kPageShift][id & (kNodesPerPage - 1)]; }

	void addPage();
	bool isValidProgram(const int* words, int count) const;
	bool equalsProgram(const CLayoutNode& target, const int* words, int count) const;
	void copyProgram(CLayoutNode& target, const int* words, int count);
	// Enters id into (or with remove takes it out of) the dependants of every node it reads.
	void linkProgram(int id, bool remove);
	// Whether an OpNode before word `end` of the reader's program names the operand.
	static bool readsEarlier(const CLayoutNode& reader, int end, int operand);
	void addDependant(CLayoutNode& target, int id);
	static void removeDependant(CLayoutNode& target, int id);
	// Runs the program; exactly one value left is stored. Nested evaluations start after the
	// program finished, so one stack serves them all.
	void evaluateNode(int id, int level);
	void storeValue(int id, int level, double x);
	void evaluateDependants(CLayoutNode& changed, int level);
	static void freeLists(CLayoutNode& target);

	// An area carries one mark per queue it waits in, so that adding needs no scan.
	static constexpr unsigned kLayoutMark = 1;
	static constexpr unsigned kCompactSizeMark = 2;
	static constexpr unsigned kRepaintMark = 4;
	static constexpr unsigned kAreaUpdateMark = 8;
	static void addToQueue(CQueue*& queue, CViewArea* area, unsigned mark);
	static CQueue* detach(CQueue*& queue, unsigned mark);
	static void removeFromQueue(CQueue* queue, CViewArea* area, unsigned mark);

	CArray<double> m_constants;
	int m_freeHead = -1;
	CQueue* m_layoutQueue = nullptr;
	CQueue* m_compactSizeQueue = nullptr;
	CQueue* m_repaintQueue = nullptr;
	CQueue* m_areaUpdateQueue = nullptr;
	int m_nodeCapacity = 0;
	// Slots below this were handed out at least once; the rest of the last page is untouched.
	int m_freshCount = 0;
	CArray<CLayoutNode*> m_pages;
	double m_stack[kStackSize];
};

} // namespace zem
