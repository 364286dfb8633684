#pragma once

#include "Core/CStringList.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace zem {

// Starts helper programs (the browser opener, file panels) from an argument list, never
// through a shell, and never waits for them: finished children are reaped on later calls.
// Tests put a recording spawner in place of the real one. Main thread.
class CProcessSpawner
{
public:
	virtual ~CProcessSpawner() = default;

	// Starts argv[0] found on PATH with the arguments; stdin reads /dev/null. The child's pid,
	// or -1 when it could not be started.
	virtual pid_t spawn(const CStringList& argv);
	// Starts argv[0] found on PATH; stdin reads /dev/null and stdout goes to stdoutFd when it is
	// not negative. The child's pid, or -1. Tracks nothing.
	static pid_t start(const CStringList& argv, int stdoutFd);
	// Reaps the children that have ended; returns how many are still running.
	int reapFinished();

	// Text as programs take and give it: UTF-8.
	static std::string utf8Of(const CString& text);
	static CString fromUtf8(const std::string& text);

	// The spawner in use (the real one unless a test has set another); null restores the real one.
	static CProcessSpawner& current();
	static void setCurrent(CProcessSpawner* spawner);

private:
	std::vector<pid_t> m_running;
};

} // namespace zem
