#include "Platform/CProcessSpawner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

zem::CStringList arguments(std::initializer_list<const char*> texts)
{
	zem::CStringList list;
	for (const char* text : texts)
		list.add(text);
	return list;
}

TEST(CProcessSpawnerTest, StartsWithoutShellAndReapsLater)
{
	zem::CProcessSpawner spawner;
	// A shell would run the second command; as one argument it is only text for `true`.
	const pid_t pid = spawner.spawn(arguments({"true", "; exit 3"}));
	ASSERT_GT(pid, 0);
	// Waits for the child's end by event (its exit), then lets the spawner reap it.
	siginfo_t info{};
	ASSERT_EQ(0, waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT));
	EXPECT_EQ(0, info.si_status);
	EXPECT_EQ(0, spawner.reapFinished());
}

TEST(CProcessSpawnerTest, MissingProgramOrEmptyListGivesNoChild)
{
	zem::CProcessSpawner spawner;
	EXPECT_EQ(-1, spawner.spawn(arguments({})));
	EXPECT_EQ(-1, spawner.spawn(arguments({"zem-no-such-program-here"})));
	EXPECT_EQ(0, spawner.reapFinished());
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
