#pragma once

// An X server of a test's own (Xvfb on a free display number), so that tests which move the
// pointer or press keys never disturb each other, other tests or a desktop. Waits for the
// server for seconds at most; without Xvfb, or when it does not come up, display() is empty
// and the test skips.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zem_test {

// Asks a child process of the test to end and reaps it; one that has not ended within seconds
// is killed.
inline void stopChildProcess(pid_t pid)
{
	kill(pid, SIGTERM);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (waitpid(pid, nullptr, WNOHANG) == 0)
	{
		if (std::chrono::steady_clock::now() > deadline)
		{
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			return;
		}
		poll(nullptr, 0, 5);
	}
}

class CPrivateXServer
{
public:
	explicit CPrivateXServer(const char* screen = "1440x900x24")
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			return;
		// Above 3, so that the copy to descriptor 3 is a real copy without close-on-exec.
		const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
		close(fds[1]);
		fds[1] = writeEnd;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// The server writes its display number to descriptor 3 once it accepts clients.
		posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen, nullptr};
		const int failed = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);
		if (failed != 0)
			m_pid = -1;
		else
			m_display = readDisplay(fds[0]);
		close(fds[0]);
	}
	~CPrivateXServer()
	{
		if (m_pid <= 0)
			return;
		stopChildProcess(m_pid);
	}
	CPrivateXServer(const CPrivateXServer&) = delete;
	CPrivateXServer& operator=(const CPrivateXServer&) = delete;

	// ":n", or empty when there is no server.
	const std::string& display() const { return m_display; }

private:
	static std::string readDisplay(int fd)
	{
		std::string number;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		for (;;)
		{
			const auto left =
				std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
				return {};
			pollfd input{fd, POLLIN, 0};
			if (poll(&input, 1, static_cast<int>(left.count())) <= 0)
				continue;
			char c = 0;
			if (read(fd, &c, 1) != 1)
				return {};
			if (c == '\n')
				return number.empty() ? std::string() : ":" + number;
			number.push_back(c);
		}
	}

	pid_t m_pid = -1;
	std::string m_display;
};

// Points DISPLAY at a server while it lives (code that opens the default display then reaches
// it), and puts the old value back.
class CDisplayVariable
{
public:
	explicit CDisplayVariable(const std::string& display)
	{
		const char* kept = std::getenv("DISPLAY");
		m_hadValue = kept != nullptr;
		m_kept = kept != nullptr ? kept : "";
		setenv("DISPLAY", display.c_str(), 1);
	}
	~CDisplayVariable()
	{
		if (m_hadValue)
			setenv("DISPLAY", m_kept.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}
	CDisplayVariable(const CDisplayVariable&) = delete;
	CDisplayVariable& operator=(const CDisplayVariable&) = delete;

private:
	bool m_hadValue = false;
	std::string m_kept;
};

} // namespace zem_test
