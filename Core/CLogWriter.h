#pragma once

namespace zem {

class CConsole;
class CString;

// The framework's log. Any thread may write. Lines go to the log file when one is named:
// by the build (ZEM_LOG_FILE_PATH, empty in shipped builds) or, for development, by the
// environment variable ZEM_LOG_FILE. The first line after load or after restartLog()
// truncates the file; later lines append. A line keeps at most kLogLineMax bytes.
inline constexpr int kLogLineMax = 1023;

void writeLog(const char* text, bool lineBreak = true);
// The text followed by " // " and the object's full name when it has one (at most 1279
// characters), as objects report problems that are logged rather than returned.
void writeLogNamed(const char* text, const CString& fullName);
// The next line starts a new file.
void restartLog();
// Whether lines reach a file (the error pop-up shows whole chains only then).
bool isLogFileEnabled();
// Names the log file from now on ("" switches file logging off); the next line truncates it.
void setLogFilePath(const char* path);
// Not owned; null detaches.
void setConsoleSink(CConsole* console);

} // namespace zem
