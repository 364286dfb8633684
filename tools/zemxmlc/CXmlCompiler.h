#pragma once

#include "tools/zemxmlc/CByteWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_node;
}

namespace zem::tools {

// Compiles an XML document into the binary object-tree form that the framework's loader reads:
// a string pool, an empty root entry and the root element's node. Tags such as "ui:knob" are
// plain names (no namespace processing). An element's "name" attribute becomes the name of its
// child entry and is not repeated among the attributes; text becomes a "content" child with the
// attribute "value"; a "template" element becomes a data node holding its single element.
// Anything the form cannot represent is refused with a message naming the line.
class CXmlCompiler
{
public:
	static constexpr std::size_t kMaxStrings = 65536;
	static constexpr std::size_t kMaxCount = 65535;
	// The loader recurses per level; a deeper document is a mistake, not a layout.
	static constexpr int kMaxDepth = 200;

	// Input must be UTF-8 (an optional byte order mark and an encoding declaration of UTF-8
	// are accepted).
	bool compile(std::string_view xmlText, std::vector<std::uint8_t>& out, std::string& error);

private:
	struct CChildItem;

	bool checkRawText();
	bool checkDocument(const pugi::xml_node& document, pugi::xml_node& root);
	bool encodeElement(const pugi::xml_node& element, int depth, CByteWriter& out);
	bool encodeAttributes(const pugi::xml_node& element, CByteWriter& out);
	bool encodeChildren(const pugi::xml_node& element, int depth, CByteWriter& out);
	bool encodeTemplate(const pugi::xml_node& element, int depth, CByteWriter& out);
	bool collectChildren(const pugi::xml_node& element, std::vector<CChildItem>& items);
	bool intern(std::string_view text, const pugi::xml_node& where, std::uint16_t& index);
	bool writePool(CByteWriter& out);
	bool fail(const pugi::xml_node& where, const std::string& message);
	std::size_t lineOf(std::ptrdiff_t offset) const;

	std::string_view m_source;
	std::vector<std::string> m_strings;
	std::unordered_map<std::string, std::uint16_t> m_indices;
	std::string m_error;
};

} // namespace zem::tools
