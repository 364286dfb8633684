/*
 * Keeps layout numbers current as a dataflow graph. setProgram checks the words, enters the node
 * in the dependant lists of the nodes it reads and evaluates it; storeValue hands a changed result
 * on to the dependants recursively, then queues the owning area. setValue starts the same chain
 * from a constant. The dependant lists mirror the installed programs, so links must come out
 * before a program's words or count change. Areas wait in the queues until a taker detaches them,
 * and bits on the area itself record where it waits.
 */
#include "UI/CLayoutGraph.h"

#include "Core/CNumberRounding.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CViewArea.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

constexpr double kChangeTolerance = 2.2204461e-16;
constexpr double kConstantTolerance = 1e-4;
constexpr double kMaxNFloor = -1e20;

// An operand word can have the same number as an opcode, so code that walks a program must step
// over it.
bool hasOperand(int opcode)
{
	return opcode == CLayoutGraph::OpConst || opcode == CLayoutGraph::OpNode;
}

// How many values an instruction takes off the stack and how many it leaves; OpMaxN's count
// comes from the program, so the caller handles it.
void stackEffect(int opcode, int& taken, int& left)
{
	switch (opcode)
	{
	case CLayoutGraph::OpConst:
	case CLayoutGraph::OpNode: taken = 0; left = 1; return;
	case CLayoutGraph::OpHalf:
	case CLayoutGraph::OpFloor:
	case CLayoutGraph::OpRound: taken = 1; left = 1; return;
	case CLayoutGraph::OpDiv:
	case CLayoutGraph::OpMax:
	case CLayoutGraph::OpMin:
	case CLayoutGraph::OpSub:
	case CLayoutGraph::OpMul:
	case CLayoutGraph::OpAdd: taken = 2; left = 1; return;
	case CLayoutGraph::OpDivOr:
	case CLayoutGraph::OpClamp: taken = 3; left = 1; return;
	default: taken = 0; left = 0; return; // codes above 13 are skipped
	}
}

void logLine(const char* format, int number)
{
	char line[1024];
	std::snprintf(line, sizeof line, format, number);
	writeLog(line);
}

} // namespace

// Relative to the size of both values; two zeros are no change. A NaN or infinite new value also
// compares as no change, so a node keeps its last finite value.
bool CLayoutGraph::isChange(double oldValue, double newValue)
{
	return std::fabs(oldValue - newValue) > (std::fabs(newValue) + std::fabs(oldValue)) * kChangeTolerance;
}

CLayoutGraph::~CLayoutGraph()
{
	releaseQueue(m_layoutQueue);
	releaseQueue(m_compactSizeQueue);
	releaseQueue(m_repaintQueue);
	releaseQueue(m_areaUpdateQueue);
	// Slots from m_freshCount on were never set up, so their list pointers must not be read.
	for (int id = 0; id < m_freshCount; ++id)
		freeLists(node(id));
	for (CLayoutNode* page : m_pages)
		CZemMemAllocator::free(page);
}

// Only the array of page pointers grows; the nodes stay where they are, which keeps node
// references and the value addresses given out by addNode valid.
void CLayoutGraph::addPage()
{
	auto* page = static_cast<CLayoutNode*>(CZemMemAllocator::allocateLarge(sizeof(CLayoutNode) * kNodesPerPage));
	m_pages.add(page);
	m_nodeCapacity += kNodesPerPage;
}

// Released nodes first (last released, first taken), then the untouched slots in ascending
// order: the same ids a chain of every new slot would give, without writing a whole page at once.
int CLayoutGraph::addNode(CViewArea* area, double** valueAddress)
{
	int id = m_freeHead;
	if (id != -1)
		m_freeHead = node(id).nextFree;
	else
	{
		if (m_freshCount == m_nodeCapacity)
			addPage();
		id = m_freshCount++;
		CLayoutNode& fresh = node(id);
		// The lists start in the node's own room, so a node must not be copied or moved in memory.
		// A reused slot skips this set-up because freeLists has put the pointers back.
		fresh.program = fresh.programRoom;
		fresh.dependants = fresh.dependantRoom;
		fresh.programCapacity = CLayoutNode::kProgramRoom;
		fresh.dependantCapacity = CLayoutNode::kDependantRoom;
	}
	CLayoutNode& taken = node(id);
	taken.nextFree = CLayoutNode::kInUse;
	taken.programCount = 0;
	taken.dependantCount = 0;
	taken.area = area;
	taken.value = 0.0;
	*valueAddress = &taken.value;
	return id;
}

void CLayoutGraph::releaseNode(int id)
{
	CLayoutNode& released = node(id);
	// Each dependant becomes a constant with its last value. It is also taken out of the lists
	// of the other nodes it read, so that every list keeps each id once and a reused id is not
	// evaluated twice.
	while (released.dependantCount > 0)
	{
		const int dependant = released.dependants[released.dependantCount - 1];
		const int before = released.dependantCount;
		linkProgram(dependant, true);
		node(dependant).programCount = 0;
		// Unlinking normally shortens this list. If it did not, the entry is dropped here so that
		// the loop still ends.
		if (released.dependantCount == before)
			--released.dependantCount;
	}
	// The node's own reads are unlinked as well, or its id would stay in the lists of nodes that
	// live on.
	linkProgram(id, true);
	released.programCount = 0;
	released.dependantCount = 0;
	freeLists(released);
	released.value = 0.0;
	released.area = nullptr;
	released.nextFree = m_freeHead;
	m_freeHead = id;
}

void CLayoutGraph::freeLists(CLayoutNode& target)
{
	if (target.program != target.programRoom)
	{
		CZemMemAllocator::free(target.program);
		target.program = target.programRoom;
		target.programCapacity = CLayoutNode::kProgramRoom;
	}
	if (target.dependants != target.dependantRoom)
	{
		CZemMemAllocator::free(target.dependants);
		target.dependants = target.dependantRoom;
		target.dependantCapacity = CLayoutNode::kDependantRoom;
	}
}

// The first match wins, and the tolerance scales with the sum of both sizes: with 100 in the pool,
// 100.01 shares its entry (0.01 against about 0.02), while 100.03 is appended. Zero matches only
// zero.
int CLayoutGraph::addConstant(double x)
{
	for (int index = 0; index < m_constants.count(); ++index)
	{
		const double c = m_constants[index];
		// The difference must be finite: an infinite x would otherwise match any entry.
		const double difference = std::fabs(c - x);
		if (std::isfinite(difference) && difference <= (std::fabs(c) + std::fabs(x)) * kConstantTolerance)
			return index;
	}
	m_constants.add(x);
	return m_constants.count() - 1;
}

// Runs the program on stack depth alone, without values. evaluateNode has no bounds checks and
// relies on this for operands, underflow and stack size. A program that leaves several values
// passes here, but its result is not stored.
bool CLayoutGraph::isValidProgram(const int* words, int count) const
{
	int depth = 0;
	int previousOpcode = -1;
	int previousOperand = 0;
	for (int pc = 0; pc < count; ++pc)
	{
		const int opcode = words[pc];
		int taken = 0;
		int left = 0;
		if (hasOperand(opcode))
		{
			if (pc + 1 >= count)
				return false;
			const int operand = words[++pc];
			if (opcode == OpConst ? operand < 0 || operand >= m_constants.count() : !isInUse(operand))
				return false;
			previousOpcode = opcode;
			previousOperand = operand;
			++depth;
			if (depth > kStackSize)
				return false;
			continue;
		}
		if (opcode == OpMaxN)
		{
			// The count must be a constant pushed just before, since otherwise the depth could not
			// be known in advance. For two node values and the constant 2 the depth is 3; three
			// are taken, one is left, and the depth becomes 1.
			if (previousOpcode != OpConst)
				return false;
			const double n = roundHalfAway(m_constants[previousOperand]);
			if (!(n >= 0.0) || n > depth - 1)
				return false;
			taken = static_cast<int>(n) + 1;
			left = 1;
		}
		else
		{
			stackEffect(opcode, taken, left);
			if (taken == 0 && left == 0)
				continue; // a skipped code
		}
		if (taken > depth)
			return false;
		depth += left - taken;
		if (depth < 1)
			return false;
		previousOpcode = opcode;
	}
	return true;
}

bool CLayoutGraph::equalsProgram(const CLayoutNode& target, const int* words, int count) const
{
	return target.programCount == count && std::memcmp(target.program, words, sizeof(int) * count) == 0;
}

void CLayoutGraph::copyProgram(CLayoutNode& target, const int* words, int count)
{
	if (count > target.programCapacity)
	{
		const int capacity = grownCapacity(target.programCapacity, count);
		const std::size_t bytes = sizeof(int) * static_cast<std::size_t>(capacity);
		// The node's own room is no heap block and cannot be reallocated. The old words need no
		// copying, as they are overwritten below.
		if (target.program == target.programRoom)
			target.program = static_cast<int*>(CZemMemAllocator::allocate(bytes));
		else
			target.program = static_cast<int*>(CZemMemAllocator::reallocate(target.program, bytes));
		target.programCapacity = capacity;
	}
	std::memcpy(target.program, words, sizeof(int) * count);
	target.programCount = count;
}

void CLayoutGraph::setProgram(int id, const CArray<int>& program)
{
	setProgram(id, program.items(), program.count());
}

void CLayoutGraph::setProgram(int id, const int* words, int count)
{
	CLayoutNode& target = node(id);
	if (target.programCount > 0 && equalsProgram(target, words, count))
		return;
	// The old links are found by reading the old program, so they go before the count is cleared.
	// Checking comes afterwards, which is why a refused program leaves a constant.
	linkProgram(id, true);
	target.programCount = 0;
	if (!isValidProgram(words, count))
	{
		logLine("Invalid layout program for node %i", id);
		return;
	}
	copyProgram(target, words, count);
	linkProgram(id, false);
	evaluateNode(id, 0);
}

void CLayoutGraph::setValue(int id, double x)
{
	CLayoutNode& target = node(id);
	// The program goes even if the value turns out unchanged; otherwise a later change of an input
	// would overwrite the constant.
	linkProgram(id, true);
	target.programCount = 0;
	if (!isChange(target.value, x))
		return;
	target.value = x;
	evaluateDependants(target, 0);
	queueAreaUpdate(target.area);
}

void CLayoutGraph::clearProgram(int id)
{
	linkProgram(id, true);
	node(id).programCount = 0;
}

void CLayoutGraph::linkProgram(int id, bool remove)
{
	const CLayoutNode& reader = node(id);
	for (int pc = 0; pc < reader.programCount; ++pc)
	{
		const int opcode = reader.program[pc];
		if (!hasOperand(opcode))
			continue;
		const int operand = reader.program[++pc];
		if (opcode != OpNode)
			continue;
		if (remove)
			removeDependant(node(operand), id);
		else if (!readsEarlier(reader, pc - 1, operand))
			addDependant(node(operand), id);
	}
}

bool CLayoutGraph::readsEarlier(const CLayoutNode& reader, int end, int operand)
{
	for (int pc = 0; pc < end; ++pc)
	{
		const int opcode = reader.program[pc];
		if (!hasOperand(opcode))
			continue;
		if (opcode == OpNode && reader.program[pc + 1] == operand)
			return true;
		++pc;
	}
	return false;
}

// Lists never hold an id twice: a program's links are removed before it changes, a released
// node's dependants are unlinked, and a program naming a node twice links it once.
void CLayoutGraph::addDependant(CLayoutNode& target, int id)
{
	if (target.dependantCount == target.dependantCapacity)
	{
		const int capacity = grownCapacity(target.dependantCapacity, target.dependantCount + 1);
		const std::size_t bytes = sizeof(int) * static_cast<std::size_t>(capacity);
		if (target.dependants == target.dependantRoom)
		{
			auto* block = static_cast<int*>(CZemMemAllocator::allocate(bytes));
			// The room is full at this point, so copying all of it copies exactly the entries in
			// use.
			std::memcpy(block, target.dependantRoom, sizeof(target.dependantRoom));
			target.dependants = block;
		}
		else
			target.dependants = static_cast<int*>(CZemMemAllocator::reallocate(target.dependants, bytes));
		target.dependantCapacity = capacity;
	}
	target.dependants[target.dependantCount++] = id;
}

void CLayoutGraph::removeDependant(CLayoutNode& target, int id)
{
	// From the back: programs are mostly replaced soon after they were linked.
	for (int k = target.dependantCount - 1; k >= 0; --k)
	{
		if (target.dependants[k] != id)
			continue;
		// Closing the gap keeps the order of the others, which is the order they are evaluated in.
		std::memmove(target.dependants + k, target.dependants + k + 1, sizeof(int) * (target.dependantCount - k - 1));
		--target.dependantCount;
		return;
	}
}

void CLayoutGraph::evaluateNode(int id, int level)
{
	const CLayoutNode& evaluated = node(id);
	if (evaluated.programCount == 0)
		return;
	double* stack = m_stack;
	int top = 0; // number of values on the stack
	const int* words = evaluated.program;
	const int count = evaluated.programCount;
	for (int pc = 0; pc < count; ++pc)
	{
		switch (words[pc])
		{
		case OpConst: stack[top++] = m_constants[words[++pc]]; break;
		case OpNode: stack[top++] = node(words[++pc]).value; break;
		case OpDiv: --top; stack[top - 1] = stack[top - 1] / stack[top]; break;
		case OpDivOr:
		{
			// Now a is at top - 1, b at top and c at top + 1. The test below fails for zero,
			// infinity and NaN alike, so 6, 0, 9 gives 9 and 6, 3, 9 gives 2.
			top -= 2;
			const double b = stack[top];
			const double divisor = std::fabs(b);
			if (divisor > divisor * 0.0001)
				stack[top - 1] = stack[top - 1] / b;
			else
				stack[top - 1] = stack[top + 1];
			break;
		}
		case OpHalf: stack[top - 1] *= 0.5; break;
		case OpFloor: stack[top - 1] = std::floor(stack[top - 1]); break;
		case OpMax:
			--top;
			stack[top - 1] = stack[top - 1] > stack[top] ? stack[top - 1] : stack[top];
			break;
		case OpMaxN:
		{
			// Must round as isValidProgram does, or the depth it checked would not hold. With 3,
			// 8, 5 and the count 3, top is 4, slots 0 to 2 are compared, and 8 ends in slot 0 with
			// top at 1.
			const int n = static_cast<int>(roundHalfAway(stack[top - 1]));
			if (n <= 0)
			{
				stack[top - 1] = 0.0;
				break;
			}
			double largest = kMaxNFloor;
			for (int k = top - 1 - n; k < top - 1; ++k)
				largest = stack[k] > largest ? stack[k] : largest;
			top -= n;
			stack[top - 1] = largest;
			break;
		}
		case OpMin:
			--top;
			stack[top - 1] = stack[top - 1] < stack[top] ? stack[top - 1] : stack[top];
			break;
		case OpClamp:
		{
			// The upper bound is applied last and so wins: 5 held between 10 and 8 is raised to
			// 10, then cut to 8.
			top -= 2;
			const double low = stack[top];
			const double high = stack[top + 1];
			const double raised = low > stack[top - 1] ? low : stack[top - 1];
			stack[top - 1] = raised < high ? raised : high;
			break;
		}
		case OpSub: --top; stack[top - 1] = stack[top - 1] - stack[top]; break;
		case OpMul: --top; stack[top - 1] = stack[top - 1] * stack[top]; break;
		case OpAdd: --top; stack[top - 1] = stack[top - 1] + stack[top]; break;
		case OpRound: stack[top - 1] = roundHalfAway(stack[top - 1]); break;
		default: break;
		}
	}
	if (top == 1)
		storeValue(id, level + 1, stack[0]);
}

void CLayoutGraph::storeValue(int id, int level, double x)
{
	CLayoutNode& target = node(id);
	if (!isChange(target.value, x))
		return;
	// Ends cycles, which isValidProgram does not refuse. A node that reads itself and adds 1
	// stores at levels 1 to 200 and is stopped at 201.
	if (level > kMaxLevel)
	{
		logLine("Too many recursions (level %i)", level);
		return;
	}
	// Stored before the dependants run, because they read it from the node.
	target.value = x;
	evaluateDependants(target, level);
	queueAreaUpdate(target.area);
}

// A node reached by two paths is evaluated once for each, the first time with one old input. Let B
// = A + 1, C = 2A and D = B + C, with B listed first: when A goes from 1 to 2, D becomes 5, then
// 7.
void CLayoutGraph::evaluateDependants(CLayoutNode& changed, int level)
{
	// A dependant's evaluation may add or remove dependants of this node: read the list anew.
	for (int k = 0; k < changed.dependantCount; ++k)
		evaluateNode(changed.dependants[k], level);
}

void CLayoutGraph::addToQueue(CQueue*& queue, CViewArea* area, unsigned mark)
{
	if (area == nullptr || (area->m_queueMarks & mark) != 0)
		return;
	if (queue == nullptr)
		queue = zemNew<CQueue>();
	queue->add(area);
	area->m_queueMarks |= mark;
}

CLayoutGraph::CQueue* CLayoutGraph::detach(CQueue*& queue, unsigned mark)
{
	CQueue* batch = queue;
	queue = nullptr;
	// Clearing the marks first lets an area be queued again while the batch is being worked
	// through; it then goes into the new queue.
	if (batch != nullptr)
		for (CViewArea* area : *batch)
			area->m_queueMarks &= ~mark;
	return batch;
}

void CLayoutGraph::releaseQueue(CQueue* queue)
{
	zemDelete(queue);
}

// The mark answers without a scan when the area is not waiting. It also keeps the area from being
// queued twice, so the search can stop at the first match.
void CLayoutGraph::removeFromQueue(CQueue* queue, CViewArea* area, unsigned mark)
{
	if (queue == nullptr || (area->m_queueMarks & mark) == 0)
		return;
	for (int k = 0; k < queue->count(); ++k)
	{
		if ((*queue)[k] == area)
		{
			queue->removeAt(k);
			break;
		}
	}
	area->m_queueMarks &= ~mark;
}

// The queues hold plain pointers, so an area must be taken out before it is destroyed. A batch
// that was already detached is not searched.
void CLayoutGraph::removeArea(CViewArea* area)
{
	removeFromQueue(m_layoutQueue, area, kLayoutMark);
	removeFromQueue(m_compactSizeQueue, area, kCompactSizeMark);
	removeFromQueue(m_repaintQueue, area, kRepaintMark);
	removeFromQueue(m_areaUpdateQueue, area, kAreaUpdateMark);
}

} // namespace zem
