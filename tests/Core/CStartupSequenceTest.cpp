/*
 * Checks that a table of create and destroy functions runs from top to bottom once and is undone
 * from bottom to top once. The functions write to a shared list and an observer writes to its own,
 * so the calls made and the rows passed are compared separately.
 */
#include "Core/CStartupSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CStartupSequence;

namespace {

std::vector<std::string> steps;

void createA() { steps.push_back("create a"); }
void destroyA() { steps.push_back("destroy a"); }
void createC() { steps.push_back("create c"); }
void destroyB() { steps.push_back("destroy b"); }

void record(void* context, int row, const CStartupSequence::CRow& entry, CStartupSequence::EPhase phase)
{
	auto* seen = static_cast<std::vector<std::string>*>(context);
	const char* what = phase == CStartupSequence::EPhase::Created ? "+" : "-";
	seen->push_back(what + std::to_string(row) + entry.name);
}

const CStartupSequence::CRow kRows[] = {
	{"a", &createA, &destroyA},
	{"b", nullptr, &destroyB},
	{"c", &createC, nullptr},
};

} // namespace

TEST(CStartupSequence, RunsInOrderAndUnwindsInReverse)
{
	steps.clear();
	std::vector<std::string> seen;
	CStartupSequence sequence(kRows, 3);
	sequence.setObserver(&record, &seen);

	sequence.run();
	EXPECT_TRUE(sequence.isRunning());
	// Running again while already running adds no step.
	sequence.run();
	EXPECT_EQ(steps, (std::vector<std::string>{"create a", "create c"}));
	sequence.unwind();
	EXPECT_FALSE(sequence.isRunning());
	sequence.unwind();
	EXPECT_EQ(steps, (std::vector<std::string>{"create a", "create c", "destroy b", "destroy a"}));
	// Rows with a null function are still reported: three rows each way, though only two functions
	// run each way.
	EXPECT_EQ(seen, (std::vector<std::string>{"+0a", "+1b", "+2c", "-2c", "-1b", "-0a"}));

	// After an unwind the same rows can start again, as when a host loads the module twice.
	sequence.run();
	EXPECT_EQ(sequence.createdCount(), 3);
	sequence.unwind();
	// Two cycles of four steps, as the list is not cleared in between.
	EXPECT_EQ(steps.size(), 8u);
}

} // namespace
} // namespace ZEM_UNITY_ID
