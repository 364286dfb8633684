/*
 * Turns an argument list into UTF-8 C strings and launches it with posix_spawnp in the parent's
 * environment. spawn records each started pid in m_running, and a later spawn or reapFinished
 * collects those that have ended, so no call blocks on a child. A pid from start is left to its
 * caller to wait for.
 */
#include "Platform/CProcessSpawner.h"

#include "Core/CBuffer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace zem {

namespace {

CProcessSpawner* g_current = nullptr;

} // namespace

pid_t CProcessSpawner::spawn(const CStringList& argv)
{
	reapFinished();
	const pid_t pid = start(argv, -1);
	if (pid > 0)
		m_running.push_back(pid);
	return pid;
}

pid_t CProcessSpawner::start(const CStringList& argv, int stdoutFd)
{
	if (argv.count() == 0)
		return -1;
	std::vector<std::string> texts;
	texts.reserve(argv.count());
	for (const CString* argument : argv)
		texts.push_back(utf8Of(*argument));
	std::vector<char*> pointers;
	// Pointers are taken only once texts is complete, since a growing vector could move the
	// strings and leave them dangling.
	for (std::string& text : texts)
		pointers.push_back(text.data());
	pointers.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (stdoutFd >= 0)
		posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
	pid_t pid = -1;
	const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return failed != 0 ? -1 : pid;
}

std::string CProcessSpawner::utf8Of(const CString& text)
{
	CBuffer<std::uint8_t> bytes;
	text.toUTF8(bytes);
	return bytes.size() > 0 ? std::string(reinterpret_cast<const char*>(bytes.data())) : std::string();
}

CString CProcessSpawner::fromUtf8(const std::string& text)
{
	CString result;
	result.assignUTF8(text.c_str());
	return result;
}

int CProcessSpawner::reapFinished()
{
	// With WNOHANG, 0 means still running. A pid means the child was reaped just now and -1 that
	// there is nothing to wait for; both leave the list.
	std::erase_if(m_running, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
	return static_cast<int>(m_running.size());
}

CProcessSpawner& CProcessSpawner::current()
{
	static CProcessSpawner real;
	return g_current != nullptr ? *g_current : real;
}

void CProcessSpawner::setCurrent(CProcessSpawner* spawner)
{
	g_current = spawner;
}

} // namespace zem
