/*
 * Exercises a graph of number nodes, each either a constant or the result of a small postfix
 * program over constants and other nodes. Setting a value re-evaluates the nodes that read it and
 * queues the areas that own the changed nodes; the tests watch values, reader counts, log lines
 * and queues. A fixture supplies the owning areas and short helpers for writing programs.
 */
#include "UI/CLayoutGraph.h"

#include "UI/CViewArea.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CLayoutGraph;
using zem::CViewArea;
using zem_test::CLogCapture;

namespace {

using G = CLayoutGraph;

// Areas that own the test graph's nodes and fill its queues. They belong to a tree of their own
// whose queues are emptied, so that they start out waiting in no queue.
struct COwners
{
	COwners()
	{
		CLayoutGraph& own = *root.graph();
		for (CLayoutGraph::CQueue* queue :
			{own.takeLayoutQueue(), own.takeAreaUpdateQueue(), own.takeCompactSizeQueue(), own.takeRepaintQueue()})
			CLayoutGraph::releaseQueue(queue);
	}

	// root must come first: a and b are built with its address, and reverse destruction removes
	// them before their parent.
	CViewArea root{nullptr, nullptr, false};
	CViewArea a{nullptr, &root, false};
	CViewArea b{nullptr, &root, false};
};

// A graph with helpers to write programs by hand.
struct CGraphFixture
{
	// Declared before graph so that the areas are still there while the graph and its nodes are
	// destroyed.
	COwners owners;
	CLayoutGraph graph;
	CViewArea* const area = &owners.a;

	// Setting a nonzero start value can itself queue the area, so tests that count queued areas
	// call dropQueues() after creating their nodes.
	int node(double value = 0.0)
	{
		double* address = nullptr;
		const int id = graph.addNode(area, &address);
		graph.setValue(id, value);
		return id;
	}
	int k(double x) { return graph.addConstant(x); }
	void set(int id, std::initializer_list<int> words)
	{
		const std::vector<int> program(words);
		graph.setProgram(id, program.data(), static_cast<int>(program.size()));
	}
	int queuedAreas() const { return graph.areaUpdateQueue() == nullptr ? 0 : graph.areaUpdateQueue()->count(); }
	void dropQueues() { G::releaseQueue(graph.takeAreaUpdateQueue()); }
};

} // namespace

TEST(CLayoutGraph, OpcodesFollowTheirTable)
{
	struct CCase
	{
		const char* what;
		std::vector<double> constants;
		std::vector<int> program; // constants are referenced by their index in the list above
		double expected;
	};
	const double inf = std::numeric_limits<double>::infinity();
	// Operands are pushed first and operators work on the top of the stack: 9 4 - 3 * 2 + 2 / runs
	// through 5, 15, 17 and 8.5. OpMaxN takes its count from the top, then that many values, so 5
	// 1 1 leaves 5 and 1 for the subtraction, giving 4. With crossed clamp bounds the upper one
	// wins: 5 is raised to 10, then cut to 8.
	const std::vector<CCase> cases{
		{"div-or by 0 falls back", {6, 0, 9}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpDivOr}, 9},
		{"div-or by 1e-300 divides", {6, 1e-300, 9}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpDivOr}, 6e300},
		{"div-or by infinity falls back", {6, inf, 9}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpDivOr}, 9},
		{"max-n of none", {0}, {G::OpConst, 0, G::OpMaxN}, 0},
		{"max-n of 3 and 7", {3, 7, 2}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpMaxN}, 7},
		{"max-n floor", {-2e20, -3e20, 2}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpMaxN}, -1e20},
		{"max-n leaves the value below", {5, 1, 1}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpMaxN, G::OpSub}, 4},
		{"round 2.5", {2.5}, {G::OpConst, 0, G::OpRound}, 3},
		{"round -2.5", {-2.5}, {G::OpConst, 0, G::OpRound}, -3},
		{"round -0.4", {-0.4}, {G::OpConst, 0, G::OpRound}, 0},
		{"clamp with crossed bounds", {5, 10, 8}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpClamp}, 8},
		{"clamp inside", {5, 1, 8}, {G::OpConst, 0, G::OpConst, 1, G::OpConst, 2, G::OpClamp}, 5},
		{"half and floor", {7}, {G::OpConst, 0, G::OpHalf, G::OpFloor}, 3},
		{"sub, mul, add, div", {9, 4, 3, 2}, {G::OpConst, 0, G::OpConst, 1, G::OpSub, G::OpConst, 2, G::OpMul, G::OpConst, 3, G::OpAdd, G::OpConst, 3, G::OpDiv}, 8.5},
		{"max and min", {2, 5, 4}, {G::OpConst, 0, G::OpConst, 1, G::OpMax, G::OpConst, 2, G::OpMin}, 4},
		{"codes above 13 are skipped", {4}, {77, G::OpConst, 0, 14, G::OpHalf}, 2},
	};
	for (const CCase& c : cases)
	{
		CGraphFixture f;
		std::vector<int> program = c.program;
		for (std::size_t pc = 0; pc < program.size(); ++pc)
			if (program[pc] == G::OpConst)
			{
				// The table's own index becomes the index in the graph's pool, which may differ
				// because equal constants share an entry.
				program[pc + 1] = f.k(c.constants[program[pc + 1]]);
				// Steps over the operand, which could otherwise be mistaken for an opcode. A case
				// that used OpNode would need the same step.
				++pc;
			}
		// No case expects -123, so a program that failed to deliver its result cannot pass
		// unnoticed.
		const int id = f.node(-123);
		f.graph.setProgram(id, program.data(), static_cast<int>(program.size()));
		EXPECT_DOUBLE_EQ(f.graph.value(id), c.expected) << c.what;
	}
}

TEST(CLayoutGraph, ProgramsThatLeaveNoSingleValueOrDivideByZeroKeepTheValue)
{
	CGraphFixture f;
	const int id = f.node(42);
	f.dropQueues();
	f.set(id, {G::OpConst, f.k(1), G::OpConst, f.k(2)});
	EXPECT_EQ(f.graph.value(id), 42);
	// 1 / 0 ends as infinity and 0 / 0 below as NaN; such a result is discarded, and with no
	// change the area is not queued.
	f.set(id, {G::OpConst, f.k(1), G::OpConst, f.k(0), G::OpDiv});
	EXPECT_EQ(f.graph.value(id), 42);
	f.set(id, {G::OpConst, f.k(0), G::OpConst, f.k(0), G::OpDiv});
	EXPECT_EQ(f.graph.value(id), 42);
	EXPECT_EQ(f.queuedAreas(), 0);
}

TEST(CLayoutGraph, MalformedProgramsAreRefusedAndTheNodeBecomesAConstant)
{
	CGraphFixture f;
	const int source = f.node(2);
	const int id = f.node(0);
	f.set(id, {G::OpNode, source});
	// Released at once, so the id lies inside an existing page but is not in use.
	const int free = f.node();
	f.graph.releaseNode(free);
	const std::vector<std::pair<const char*, std::vector<int>>> cases{
		{"missing operand", {G::OpConst}},
		{"constant outside the pool", {G::OpConst, 999}},
		{"negative constant index", {G::OpConst, -1}},
		{"node not in use", {G::OpNode, free}},
		{"node beyond the pages", {G::OpNode, 1 << 20}},
		{"stack underflow", {G::OpConst, f.k(1), G::OpAdd}},
		{"max-n alone", {G::OpMaxN}},
		{"max-n without its count", {G::OpConst, f.k(1), G::OpConst, f.k(1), G::OpAdd, G::OpMaxN}},
		{"max-n counting more values than there are", {G::OpConst, f.k(1), G::OpConst, f.k(2), G::OpMaxN}},
		{"max-n with a negative count", {G::OpConst, f.k(1), G::OpConst, f.k(-1), G::OpMaxN}},
	};
	for (const auto& [what, words] : cases)
	{
		CLogCapture log;
		// Undoes the last round: the refused program left the node a constant, and source still
		// holds 5. Once source is back at 2 the node must read 2, which it keeps after the
		// refusal.
		f.set(id, {G::OpNode, source});
		f.graph.setValue(source, 2);
		f.graph.setProgram(id, words.data(), static_cast<int>(words.size()));
		ASSERT_EQ(log.lines.size(), 1u) << what;
		EXPECT_EQ(log.lines[0], "Invalid layout program for node " + std::to_string(id)) << what;
		EXPECT_EQ(f.graph.programLength(id), 0) << what;
		f.graph.setValue(source, 5); // no longer read
		EXPECT_EQ(f.graph.value(id), 2) << what;
	}

	// A stack of 256 values is enough; one more is refused.
	std::vector<int> deep;
	for (int n = 0; n < G::kStackSize; ++n)
		deep.insert(deep.end(), {G::OpConst, f.k(1)});
	for (int n = 1; n < G::kStackSize; ++n)
		deep.push_back(G::OpAdd);
	// 256 pushes come before the first of 255 additions, so the stack is full at its peak and the
	// sum of the ones is 256.
	f.graph.setProgram(id, deep.data(), static_cast<int>(deep.size()));
	EXPECT_EQ(f.graph.value(id), 256);
	deep.insert(deep.begin(), {G::OpConst, f.k(1)});
	CLogCapture log;
	f.graph.setProgram(id, deep.data(), static_cast<int>(deep.size()));
	EXPECT_EQ(log.lines.size(), 1u);
}

TEST(CLayoutGraph, ChangesPropagateOnlyBeyondTheTolerance)
{
	CGraphFixture f;
	const int source = f.node(100);
	const int doubled = f.node();
	f.set(doubled, {G::OpNode, source, G::OpConst, f.k(2), G::OpMul});
	EXPECT_EQ(f.graph.value(doubled), 200);
	f.dropQueues();

	// Doubles near 100 lie about 1.4e-14 apart, so this is the next one up, a real difference that
	// an exact comparison would let through.
	f.graph.setValue(source, 100 + 1e-14);
	EXPECT_EQ(f.queuedAreas(), 0);
	EXPECT_EQ(f.graph.value(source), 100);
	f.graph.setValue(source, 101);
	EXPECT_EQ(f.graph.value(doubled), 202);
	EXPECT_EQ(f.queuedAreas(), 1) << "one area, queued once for both nodes";

	// An infinity or NaN never passes the change test.
	f.dropQueues();
	for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")})
	{
		f.graph.setValue(source, bad);
		EXPECT_EQ(f.graph.value(source), 101);
	}
	EXPECT_EQ(f.queuedAreas(), 0);

	// An identical program is not installed again: the node keeps a value set meanwhile.
	const int twin = f.node();
	const std::vector<int> program{G::OpNode, source};
	f.graph.setProgram(twin, program.data(), 2);
	// The readers are doubled and twin. Listing twin again for the same program would give 3
	// below.
	EXPECT_EQ(f.graph.dependantCount(source), 2);
	f.graph.setProgram(twin, program.data(), 2);
	EXPECT_EQ(f.graph.dependantCount(source), 2);
}

TEST(CLayoutGraph, ConstantsAreSharedWithinTheirTolerance)
{
	CGraphFixture f;
	EXPECT_EQ(f.k(100), f.k(100.005));
	EXPECT_NE(f.k(100), f.k(100.03));
	EXPECT_NE(f.k(0), f.k(1e-300));
	EXPECT_EQ(f.k(0), f.k(0));
	// One entry for 100 and 100.005, then 100.03, 0 and 1e-300.
	EXPECT_EQ(f.graph.constantCount(), 4);
	// An infinity matches no finite entry.
	EXPECT_NE(f.k(std::numeric_limits<double>::infinity()), f.k(100));
}

TEST(CLayoutGraph, ChainsDeeperThan200AreCut)
{
	CGraphFixture f;
	const int head = f.node(0);
	std::vector<int> chain;
	int previous = head;
	for (int n = 0; n < 201; ++n)
	{
		const int id = f.node();
		// Each node is its predecessor plus 1, so chain[n] settles at head + n + 1. Building the
		// chain triggers no deep recursion, as a new node has no readers yet.
		f.set(id, {G::OpNode, previous, G::OpConst, f.k(1), G::OpAdd});
		chain.push_back(id);
		previous = id;
	}
	EXPECT_EQ(f.graph.value(chain[200]), 201);
	CLogCapture log;
	f.graph.setValue(head, 1000);
	// chain[199] sits 200 steps from head and gets 1000 + 200. The next node would be step 201, so
	// it is left with its old value, out of step with its program.
	EXPECT_EQ(f.graph.value(chain[199]), 1200);
	EXPECT_EQ(f.graph.value(chain[200]), 201);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0], "Too many recursions (level 201)");
}

TEST(CLayoutGraph, ReleasingANodeFreezesItsDependantsAndRecyclesIds)
{
	CGraphFixture f;
	const int a = f.node(1);
	const int b = f.node(2);
	const int sum = f.node();
	f.set(sum, {G::OpNode, a, G::OpNode, b, G::OpAdd});
	EXPECT_EQ(f.graph.value(sum), 3);
	// sum loses its program along with a, so it holds on to 3 and the later change of b passes it
	// by.
	f.graph.releaseNode(a);
	f.graph.setValue(b, 10);
	EXPECT_EQ(f.graph.value(sum), 3);
	EXPECT_EQ(f.graph.programLength(sum), 0);
	EXPECT_EQ(f.graph.dependantCount(b), 0) << "the frozen node no longer listens";
	EXPECT_FALSE(f.graph.isInUse(a));

	// A program naming one node twice is listed once and evaluated once per change.
	f.set(sum, {G::OpNode, b, G::OpNode, b, G::OpAdd});
	EXPECT_EQ(f.graph.value(sum), 20);
	EXPECT_EQ(f.graph.dependantCount(b), 1);

	// Last released, first taken; a reused node starts at 0 without dependants.
	f.graph.releaseNode(sum);
	f.graph.releaseNode(b);
	EXPECT_EQ(f.node(), b);
	EXPECT_EQ(f.node(), sum);
	EXPECT_EQ(f.node(), a);
	EXPECT_EQ(f.graph.value(a), 0);
	EXPECT_EQ(f.graph.dependantCount(b), 0);
}

TEST(CLayoutGraph, NodesStayInPlaceWhenASecondPageOpens)
{
	CGraphFixture f;
	std::vector<const double*> addresses;
	for (int n = 0; n < G::kNodesPerPage; ++n)
	{
		double* address = nullptr;
		EXPECT_EQ(f.graph.addNode(f.area, &address), n);
		addresses.push_back(address);
	}
	EXPECT_EQ(f.graph.nodeCapacity(), G::kNodesPerPage);
	double* address = nullptr;
	EXPECT_EQ(f.graph.addNode(f.area, &address), G::kNodesPerPage);
	EXPECT_EQ(f.graph.nodeCapacity(), 2 * G::kNodesPerPage);
	// Callers keep raw pointers to values, so growing must add a page rather than move the first
	// one.
	for (int n = 0; n < G::kNodesPerPage; ++n)
		ASSERT_EQ(f.graph.valueAddress(n), addresses[n]);
	*address = 5;
	EXPECT_EQ(f.graph.value(G::kNodesPerPage), 5);
}

TEST(CLayoutGraph, LongProgramsAndManyDependantsOutgrowTheNodeRooms)
{
	CGraphFixture f;
	const int source = f.node(1);
	std::vector<int> readers;
	for (int n = 0; n < 10; ++n)
	{
		readers.push_back(f.node());
		f.set(readers.back(), {G::OpNode, source, G::OpConst, f.k(n), G::OpAdd});
	}
	EXPECT_EQ(f.graph.dependantCount(source), 10);
	std::vector<int> longProgram{G::OpNode, source};
	for (int n = 0; n < 20; ++n)
		longProgram.insert(longProgram.end(), {G::OpConst, f.k(1), G::OpAdd});
	// 62 words take the place of 5. The new program still reads source, so source keeps ten
	// readers until the release below.
	f.graph.setProgram(readers[0], longProgram.data(), static_cast<int>(longProgram.size()));
	f.graph.setValue(source, 2);
	EXPECT_EQ(f.graph.value(readers[0]), 22);
	for (int n = 1; n < 10; ++n)
		EXPECT_EQ(f.graph.value(readers[n]), 2 + n);
	f.graph.releaseNode(readers[0]);
	EXPECT_EQ(f.graph.dependantCount(source), 9);
}

TEST(CLayoutGraph, QueuesHoldEachAreaOnceAndDetachAsBatches)
{
	CGraphFixture f;
	CViewArea* a = &f.owners.a;
	CViewArea* b = &f.owners.b;
	f.graph.queueLayout(a);
	f.graph.queueLayout(b);
	f.graph.queueLayout(a);
	f.graph.queueRepaint(a);
	f.graph.queueCompactSize(b);
	ASSERT_NE(f.graph.layoutQueue(), nullptr);
	EXPECT_EQ(f.graph.layoutQueue()->count(), 2);

	// a leaves both queues it waits in; the emptied repaint queue stays in place with a count of 0
	// rather than turning null.
	f.graph.removeArea(a);
	EXPECT_EQ(f.graph.layoutQueue()->count(), 1);
	EXPECT_EQ(f.graph.repaintQueue()->count(), 0);

	// From here the batch belongs to the test, which has to release it.
	CLayoutGraph::CQueue* batch = f.graph.takeLayoutQueue();
	EXPECT_EQ(f.graph.layoutQueue(), nullptr);
	f.graph.queueLayout(b); // goes into a fresh queue, not the batch
	EXPECT_EQ(batch->count(), 1);
	EXPECT_EQ(f.graph.layoutQueue()->count(), 1);
	f.graph.queueLayout(a); // an area taken with a batch may wait in the new queue
	EXPECT_EQ(f.graph.layoutQueue()->count(), 2);
	CLayoutGraph::releaseQueue(batch);
}

} // namespace
} // namespace ZEM_UNITY_ID
