// Loads the start-up probe module, leaves a live instance in it whose displays are listened to
// (as a host that never releases an instance does), unloads the module and ends. Exit status 0
// when the module unloaded with none of its threads left; a sanitizer's report ends it with
// another.
// Its own process: the instance a host leaves behind is never freed, so the process ends
// without the leak check (_exit), while a use after free or a data race still fails it.
#include "support/ThreadCount.h"

#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

using zem_test::threadCount;

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
		return 2;
	}
	// ThreadSanitizer starts a thread of its own with the first thread: counted before loading.
	std::thread([] {}).join();
	const int threadsBefore = threadCount();
	void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (module == nullptr)
	{
		std::fprintf(stderr, "dlopen: %s\n", dlerror());
		return 3;
	}
	auto leave = reinterpret_cast<int (*)()>(dlsym(module, "zemStartupProbeLeaveLiveInstance"));
	if (leave == nullptr)
		return 4;
	const int left = leave();
	if (left != 1)
	{
		std::fprintf(stderr, "the live instance was not set up: %d\n", left);
		return 5;
	}
	if (dlclose(module) != 0)
	{
		std::fprintf(stderr, "dlclose: %s\n", dlerror());
		return 6;
	}
	if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != nullptr)
	{
		std::fprintf(stderr, "the module stayed loaded\n");
		return 7;
	}
	// A thread left running would run unmapped code or freed memory at its next round.
	if (const int threads = threadCount(); threads != threadsBefore)
	{
		std::fprintf(stderr, "%d of the module's threads still run after unload\n", threads - threadsBefore);
		return 8;
	}
	std::fflush(stdout);
	std::fflush(stderr);
	_exit(0);
}
