/*
 * Sends log lines to an optional console sink and an optional file. The file is settled at the
 * first line or query, from the environment or the build, unless setLogFilePath named one before;
 * gLogFile holds the outcome. The file is opened by the first line that needs it, and
 * gRestartPending makes that opening truncate. gLogMutex guards the path, the descriptor and the
 * restart flag, while gLogFile and the sink are atomics that are also read without it.
 */
#include "Core/CLogWriter.h"

#include "Core/CConsole.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/uio.h>
#include <unistd.h>

#ifndef ZEM_LOG_FILE_PATH
#define ZEM_LOG_FILE_PATH ""
#endif

namespace zem {

namespace {

constexpr char kBuildLogFilePath[] = ZEM_LOG_FILE_PATH;
constexpr char kLogFileVariable[] = "ZEM_LOG_FILE";

enum ELogFile : int
{
	kUnresolved,
	kOff,
	kOn
};

// Plain constant-initialised globals: lines may be written during static construction and
// destruction of other objects.
constinit std::mutex gLogMutex;
constinit std::atomic<int> gLogFile{kUnresolved};
constinit std::atomic<CConsole*> gConsoleSink{nullptr};
constinit char gLogFilePath[PATH_MAX] = {};
constinit bool gRestartPending = true;
constinit int gLogFd = -1;

// Caller holds gLogMutex.
void useLogFilePath(const char* path)
{
	// A path that leaves no room for its terminating 0 is not cut short: it counts as unusable and
	// switches the file off.
	std::size_t length = strnlen(path, sizeof gLogFilePath);
	bool usable = length > 0 && length < sizeof gLogFilePath;
	std::memcpy(gLogFilePath, path, usable ? length + 1 : 1);
	if (!usable)
		gLogFilePath[0] = 0;
	if (gLogFd >= 0)
		close(gLogFd);
	gLogFd = -1;
	gRestartPending = true;
	gLogFile.store(usable ? kOn : kOff, std::memory_order_release);
}

bool logFileOn()
{
	int state = gLogFile.load(std::memory_order_acquire);
	if (state != kUnresolved)
		return state == kOn;
	std::lock_guard lock(gLogMutex);
	// Looked at again under the lock: another thread may have settled the file since the first
	// look.
	if (gLogFile.load(std::memory_order_relaxed) == kUnresolved)
	{
		// A variable that is set but empty counts as unset.
		const char* fromEnvironment = std::getenv(kLogFileVariable);
		useLogFilePath(fromEnvironment != nullptr && *fromEnvironment != 0 ? fromEnvironment : kBuildLogFilePath);
	}
	return gLogFile.load(std::memory_order_relaxed) == kOn;
}

// Caller holds gLogMutex. Our own descriptor: the host's standard error stays untouched.
bool openLogFile()
{
	if (gLogFd >= 0 && !gRestartPending)
		return true;
	if (gLogFd >= 0)
		close(gLogFd);
	// O_APPEND puts each write at the current end of the file, even when another process writes to
	// it too. O_CLOEXEC keeps the descriptor out of programs the host starts.
	int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (gRestartPending ? O_TRUNC : 0);
	gLogFd = open(gLogFilePath, flags, 0644);
	// The restart stays pending after a failure, so the next line tries again and still truncates.
	if (gLogFd < 0)
		return false;
	gRestartPending = false;
	return true;
}

} // namespace

void writeLogNamed(const char* text, const CString& fullName)
{
	if (fullName.isEmpty())
	{
		writeLog(text);
		return;
	}
	char line[1280];
	// Cuts the line to 1279 characters. The console gets all of them, while writeLog cuts the
	// file's copy to kLogLineMax bytes.
	std::snprintf(line, sizeof line, "%s // %s", text, fullName.toNarrow().c_str());
	writeLog(line);
}

void writeLog(const char* text, bool lineBreak)
{
	if (text == nullptr)
		text = "";
	// The console is served even when file logging is off, and gets the text uncut.
	if (CConsole* console = gConsoleSink.load(std::memory_order_acquire))
		console->writeLine(text);
	if (!logFileOn())
		return;
	// One write per line, so lines of different threads and processes never interleave.
	iovec parts[2] = {{const_cast<char*>(text), strnlen(text, kLogLineMax)}, {const_cast<char*>("\n"), lineBreak ? 1u : 0u}};
	std::lock_guard lock(gLogMutex);
	// setLogFilePath may have switched the file off between logFileOn and the lock.
	if (gLogFile.load(std::memory_order_relaxed) != kOn || !openLogFile())
		return;
	if (writev(gLogFd, parts, 2) < 0)
		return; // the line is lost; logging has nowhere to report it
}

void restartLog()
{
	if (CConsole* console = gConsoleSink.load(std::memory_order_acquire))
		console->restart();
	std::lock_guard lock(gLogMutex);
	gRestartPending = true;
}

bool isLogFileEnabled()
{
	return logFileOn();
}

void setLogFilePath(const char* path)
{
	std::lock_guard lock(gLogMutex);
	useLogFilePath(path != nullptr ? path : "");
}

void setConsoleSink(CConsole* console)
{
	gConsoleSink.store(console, std::memory_order_release);
}

} // namespace zem
