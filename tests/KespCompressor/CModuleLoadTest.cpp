#include "support/ThreadCount.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::threadCount;

// What a host does: load the module (start-up runs), use it, unload it. Afterwards the module
// must really be gone and none of its threads left running.
TEST(CModuleLoad, UnloadsCompletely)
{
	const int threadsBefore = threadCount();
	void* module = dlopen(ZEM_STARTUP_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(module, nullptr) << dlerror();
	auto state = reinterpret_cast<int (*)()>(dlsym(module, "zemStartupProbeState"));
	auto exercise = reinterpret_cast<int (*)()>(dlsym(module, "zemStartupProbeExercise"));
	ASSERT_NE(state, nullptr);
	ASSERT_NE(exercise, nullptr);

	EXPECT_EQ(state(), 7);
	EXPECT_EQ(exercise(), 1);
	// The module's own threads: its main loop, the triode stages' rest-state search and the
	// spectrum frames' worker.
	EXPECT_EQ(threadCount(), threadsBefore + 3);

	ASSERT_EQ(dlclose(module), 0) << dlerror();
	EXPECT_EQ(dlopen(ZEM_STARTUP_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
	EXPECT_EQ(threadCount(), threadsBefore);

	// Loading it again starts from scratch.
	module = dlopen(ZEM_STARTUP_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(module, nullptr) << dlerror();
	state = reinterpret_cast<int (*)()>(dlsym(module, "zemStartupProbeState"));
	EXPECT_EQ(state(), 7);
	ASSERT_EQ(dlclose(module), 0);
	EXPECT_EQ(dlopen(ZEM_STARTUP_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A host that unloads the module while an instance is still alive: the instance's task thread,
// the spectrum frames' worker (with the level meters' lanes, every display listened to and hops
// in flight) and the triode preparer stop and are joined before anything they read is freed and
// before the module's code goes. In a process of its own, which fails on a sanitizer's report.
ZEM_THREAD_TEST(CModuleLoadConcurrency, UnloadingWithALiveInstanceStopsItsWorkersFirst)
{
	char program[] = ZEM_LIVE_INSTANCE_UNLOAD;
	char module[] = ZEM_STARTUP_PROBE_PATH;
	char* arguments[] = {program, module, nullptr};
	pid_t child = 0;
	ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, arguments, environ), 0);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
