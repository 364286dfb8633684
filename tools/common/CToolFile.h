#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem::tools {

// Whole-file I/O for the build tools. Output goes through a temporary file and a rename so
// that a failed run never leaves a half-written file that the build would take as current.
class CToolFile
{
public:
	static bool readAll(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
	static bool writeAll(const std::string& path, const void* data, std::size_t size, std::string& error);
};

} // namespace zem::tools
