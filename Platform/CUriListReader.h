#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

class CErrorChain;
class CStringList;

// Reads the "text/uri-list" another program hands over when files are dropped on a window:
// lines of URIs separated by CR LF (a bare LF is taken too), "#" lines are comments. Each
// "file:" URI of this machine becomes a path, percent escapes decoded and read as UTF-8; other
// schemes and other hosts name nothing we can open and are passed over. Any thread.
class CUriListReader
{
public:
	// Lists longer than this are refused rather than read.
	static constexpr std::size_t kMaxBytes = 1 << 20;
	static constexpr int kMaxPaths = 4096;
	// Longest decoded path (bytes), as the system takes them.
	static constexpr std::size_t kMaxPathBytes = 4095;

	// Appends the paths to the list. On an error (a list too long, a malformed escape, a NUL
	// in a path, a path too long, not absolute) nothing is appended.
	[[nodiscard]] static CErrorChain* readFilePaths(const std::uint8_t* data, std::size_t size, CStringList& paths);
};

} // namespace zem
