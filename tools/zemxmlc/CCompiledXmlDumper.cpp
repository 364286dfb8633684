/*
 * Walks a compiled file once from front to back and prints each field as it is read. The string
 * pool comes first, because later fields refer to strings by index; then the root entry and the
 * node tree, read by mutual recursion. One cursor is shared by the read methods, and each read is
 * given the end it may not pass. The first failure sets the error and unwinds through false
 * returns.
 */
#include "tools/zemxmlc/CCompiledXmlDumper.h"

#include <cstdio>

namespace zem::tools {

namespace {

// Keeps each string on one output line. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
// readable.
std::string quote(const std::string& raw)
{
	std::string quoted = "\"";
	for (const char c : raw)
	{
		// Where char is signed, a byte such as 0xC3 would be negative and wrongly count as a
		// control character.
		const auto byte = static_cast<unsigned char>(c);
		if (c == '"' || c == '\\')
			quoted += std::string("\\") + c;
		else if (c == '\n')
			quoted += "\\n";
		else if (byte < 0x20 || byte == 0x7F)
		{
			char escape[8];
			std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
			quoted += escape;
		}
		else
			quoted += c;
	}
	return quoted + "\"";
}

} // namespace

// Both outputs are set on failure too: text then holds what was printed before the fault. The
// input is only pointed to, so it must stay alive during the call.
bool CCompiledXmlDumper::dump(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& error)
{
	m_bytes = &bytes;
	m_position = 0;
	m_quoted.clear();
	m_text.clear();
	m_error.clear();
	std::uint16_t rootTag = 0;
	std::uint16_t rootName = 0;
	bool ok = readPool() && readU16(rootTag, bytes.size()) && readU16(rootName, bytes.size());
	if (ok)
		line(0, "root " + std::to_string(rootTag) + " " + std::to_string(rootName));
	ok = ok && readNode(0, bytes.size());
	if (ok && m_position != bytes.size())
		ok = fail(std::to_string(bytes.size() - m_position) + " bytes after the root node");
	text = m_text;
	error = m_error;
	return ok;
}

// Reads the count, the block size, a table of 32-bit offsets and the strings. Offsets count from
// the start of the table, so with 2 strings the smallest valid one is 8.
bool CCompiledXmlDumper::readPool()
{
	std::uint32_t count = 0;
	std::uint32_t blockSize = 0;
	if (!readU32(count, m_bytes->size()) || !readU32(blockSize, m_bytes->size()))
		return false;
	const std::size_t block = m_position;
	// Compared with the bytes left rather than by adding, so that a huge size cannot wrap around.
	if (blockSize > m_bytes->size() - block)
		return fail("string block of " + std::to_string(blockSize) + " bytes runs past the end");
	// String 0 must exist, and a 16-bit index reaches at most 65536 strings.
	if (count == 0 || count > 65536 || std::uint64_t(count) * 4 > blockSize)
		return fail("bad string count " + std::to_string(count));
	const std::size_t end = block + blockSize;
	line(0, "strings " + std::to_string(count));
	for (std::uint32_t i = 0; i < count; ++i)
	{
		std::uint32_t offset = 0;
		if (!readU32(offset, end))
			return false;
		if (offset < std::uint64_t(count) * 4 || offset >= blockSize)
			return fail("string " + std::to_string(i) + " has offset " + std::to_string(offset) + " outside the strings");
		std::string raw;
		// A separate position reads the string, as the cursor must stay in the offset table for
		// the next entry.
		std::size_t at = block + offset;
		while (at < end && (*m_bytes)[at] != 0)
			raw += static_cast<char>((*m_bytes)[at++]);
		if (at == end)
			return fail("string " + std::to_string(i) + " is not terminated");
		if (i == 0 && !raw.empty())
			return fail("string 0 is not empty");
		m_quoted.push_back(quote(raw));
		line(1, std::to_string(i) + " " + m_quoted.back());
	}
	// The cursor has only passed the table; this skips the strings themselves.
	m_position = end;
	return true;
}

bool CCompiledXmlDumper::readNode(int depth, std::size_t end)
{
	// The nesting comes from the input, so this bounds the recursion.
	if (depth > kMaxDepth)
		return fail("nodes nested deeper than " + std::to_string(kMaxDepth) + " levels");
	std::uint8_t kind = 0;
	if (!readU8(kind, end))
		return false;
	return kind == 0 ? readElement(depth, end) : readData(kind, depth, end);
}

bool CCompiledXmlDumper::readElement(int depth, std::size_t end)
{
	line(depth, "element");
	std::uint16_t count = 0;
	if (!readU16(count, end))
		return false;
	for (std::uint16_t i = 0; i < count; ++i)
	{
		std::string name;
		std::string value;
		if (!readString(name, end) || !readString(value, end))
			return false;
		line(depth + 1, "attr " + name + " " + value);
	}
	if (!readU16(count, end))
		return false;
	for (std::uint16_t i = 0; i < count; ++i)
	{
		std::string tag;
		std::string name;
		if (!readString(tag, end) || !readString(name, end))
			return false;
		line(depth + 1, "child " + tag + " " + name);
		if (!readNode(depth + 2, end))
			return false;
	}
	return true;
}

// The declared length becomes the end for everything inside, so a nested node cannot read on into
// its siblings. The node must also fill that length exactly.
bool CCompiledXmlDumper::readData(std::uint8_t kind, int depth, std::size_t end)
{
	std::string tag;
	std::uint32_t length = 0;
	if (!readString(tag, end) || !readU32(length, end))
		return false;
	if (length > end - m_position)
		return fail("data of " + std::to_string(length) + " bytes runs past its end");
	line(depth, "data " + std::to_string(kind) + " " + tag + " " + std::to_string(length));
	const std::size_t dataEnd = m_position + length;
	std::string entryTag;
	std::string entryName;
	if (!readString(entryTag, dataEnd) || !readString(entryName, dataEnd))
		return false;
	line(depth + 1, "entry " + entryTag + " " + entryName);
	if (!readNode(depth + 2, dataEnd))
		return false;
	if (m_position != dataEnd)
		return fail(std::to_string(dataEnd - m_position) + " unused bytes at the end of data");
	return true;
}

// In all three integer reads the subtraction is unsigned and relies on the cursor never being past
// end. A failed read leaves the cursor at the field's start.
bool CCompiledXmlDumper::readU8(std::uint8_t& value, std::size_t end)
{
	if (end - m_position < 1)
		return fail("truncated (u8)");
	value = (*m_bytes)[m_position++];
	return true;
}

bool CCompiledXmlDumper::readU16(std::uint16_t& value, std::size_t end)
{
	if (end - m_position < 2)
		return fail("truncated (u16)");
	value = static_cast<std::uint16_t>((*m_bytes)[m_position] | ((*m_bytes)[m_position + 1] << 8));
	m_position += 2;
	return true;
}

bool CCompiledXmlDumper::readU32(std::uint32_t& value, std::size_t end)
{
	if (end - m_position < 4)
		return fail("truncated (u32)");
	value = 0;
	// Starts at the highest byte, as the lowest is stored first.
	for (int i = 3; i >= 0; --i)
		value = (value << 8) | (*m_bytes)[m_position + static_cast<std::size_t>(i)];
	m_position += 4;
	return true;
}

// Gives the string already quoted by readPool, ready to print.
bool CCompiledXmlDumper::readString(std::string& quoted, std::size_t end)
{
	std::uint16_t index = 0;
	if (!readU16(index, end))
		return false;
	if (index >= m_quoted.size())
		return fail("string index " + std::to_string(index) + " beyond the " + std::to_string(m_quoted.size()) + " strings");
	quoted = m_quoted[index];
	return true;
}

void CCompiledXmlDumper::line(int depth, const std::string& content)
{
	m_text.append(static_cast<std::size_t>(depth) * 2, ' ');
	m_text += content;
	m_text += '\n';
}

bool CCompiledXmlDumper::fail(const std::string& message)
{
	// The offset is the cursor's, which for a bad string in the pool lies just after its table
	// entry.
	m_error = "offset " + std::to_string(m_position) + ": " + message;
	return false;
}

} // namespace zem::tools
