#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zem::tools {

// Writes a C++ source file holding the embedded-resource table: one constant blob per file,
// 4-byte aligned, made of a u32 little-endian byte count and the bytes; then the table of
// {blob, name} entries ending with a null blob. Blobs are string literals with octal escapes,
// which g++ compiles far faster than brace lists of numbers.
class CResourceEmbedder
{
public:
	struct CFile
	{
		std::string name;
		std::vector<std::uint8_t> bytes;
	};

	// The framework's registry reads the count as a signed 32-bit size.
	static constexpr std::size_t kMaxBlobSize = 0x7FFFFFFF;
	static constexpr std::size_t kBytesPerLine = 4096;

	std::string symbol;
	std::string nameSpace; // "a::b" or empty for the global namespace
	std::string typeName = "CResourceTableEntry";
	// When set, the entry type comes from this header instead of being defined here.
	std::string include;

	bool generate(const std::vector<CFile>& files, std::string& source, std::string& error) const;

private:
	bool checkOptions(std::string& error) const;
	static bool checkFiles(const std::vector<CFile>& files, std::string& error);
	static void appendLiteral(std::string& out, const std::uint8_t* data, std::size_t size, const char* indent);
};

} // namespace zem::tools
