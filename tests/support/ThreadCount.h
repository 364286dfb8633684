#pragma once

#include <dirent.h>

namespace zem_test {

// The threads of this process now (-1 when /proc cannot tell).
inline int threadCount()
{
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	int count = 0;
	while (dirent* entry = readdir(tasks))
		if (entry->d_name[0] != '.')
			++count;
	closedir(tasks);
	return count;
}

} // namespace zem_test
