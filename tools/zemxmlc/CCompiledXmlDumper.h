#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zem::tools {

// Reads the compiled form back with every index, count and length checked, and prints it as
// indented text, one field per line:
//   strings 3 / 0 "" / 1 "ui:knob" / ... / root 0 0 / element / attr "a" "1" /
//   child "tag" "name" / data 1 "tag" 14 / entry "tag" ""
// A child's or entry's node is printed one level deeper than its line.
class CCompiledXmlDumper
{
public:
	static constexpr int kMaxDepth = 256;

	bool dump(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& error);

private:
	bool readPool();
	bool readNode(int depth, std::size_t end);
	bool readElement(int depth, std::size_t end);
	bool readData(std::uint8_t kind, int depth, std::size_t end);
	bool readU8(std::uint8_t& value, std::size_t end);
	bool readU16(std::uint16_t& value, std::size_t end);
	bool readU32(std::uint32_t& value, std::size_t end);
	bool readString(std::string& quoted, std::size_t end);
	void line(int depth, const std::string& content);
	bool fail(const std::string& message);

	const std::vector<std::uint8_t>* m_bytes = nullptr;
	std::size_t m_position = 0;
	std::vector<std::string> m_quoted;
	std::string m_text;
	std::string m_error;
};

} // namespace zem::tools
