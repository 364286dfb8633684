#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// The file the call log goes to. Opened without blocking and only when it is a regular file: a
// FIFO with no reader would hold the opener (the host, inside initialize) for good, and a device
// or a FIFO is no log. Every line goes out whole in one write() to the end of the file, so that
// two processes tracing into one file never cut each other's lines. The file grows to a cap at
// most: the line that would pass it is not written, a last line says that the log stopped, and
// nothing more is written. A thread that may block.
class CVSTTraceFile final
{
public:
	static constexpr std::uint64_t kDefaultCapBytes = std::uint64_t(64) << 20;
	// The longest line written; longer ones are cut there.
	static constexpr std::size_t kMaxLineBytes = 512;

	CVSTTraceFile() = default;
	~CVSTTraceFile();
	CVSTTraceFile(const CVSTTraceFile&) = delete;
	CVSTTraceFile& operator=(const CVSTTraceFile&) = delete;

	// False, with nothing open, when the path cannot be opened for appending or names no regular
	// file; `reason` then says why (a static text).
	bool open(const char* path, std::uint64_t capBytes, const char*& reason);
	bool isOpen() const { return m_fd >= 0; }
	// One line, given without its newline. False once the log has stopped (the cap reached, or a
	// write the system refused).
	bool writeLine(const char* text, std::size_t length);

private:
	bool writeWhole(const char* bytes, std::size_t length);
	void stop(bool isCapReached);

	int m_fd = -1;
	std::uint64_t m_capBytes = kDefaultCapBytes;
};

} // namespace zem
