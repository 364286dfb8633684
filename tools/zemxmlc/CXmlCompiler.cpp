/*
 * Compiles an XML text into a binary form: a pool of distinct strings, a root entry and a tree of
 * nodes that name strings by 16-bit index. The raw text is checked first, then parsed, then the
 * top level is checked, and only then is the tree encoded recursively. Encoding fills the pool as
 * it goes, so the pool is written last although it stands first in the output. Each step returns
 * false after setting m_error, and the chain stops there, which keeps the first error.
 */
#include "tools/zemxmlc/CXmlCompiler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

namespace zem::tools {

namespace {

constexpr const char* kTemplateTag = "template";
constexpr const char* kContentTag = "content";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "value";
// Each node begins with one of these bytes, which tells an ordinary element from a template's
// data.
constexpr std::uint8_t kElementKind = 0;
constexpr std::uint8_t kDataKind = 1;

// An empty text counts as blank too, which lets an empty run be dropped without a test of its own.
bool isBlank(std::string_view text)
{
	return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The offset of the
// first byte that breaks it, or npos.
std::size_t firstInvalidUtf8(std::string_view text)
{
	std::size_t i = 0;
	while (i < text.size())
	{
		const auto lead = static_cast<unsigned char>(text[i]);
		std::size_t length = 0;
		std::uint32_t code = 0;
		std::uint32_t minimum = 0;
		if (lead < 0x80)
		{
			++i;
			continue;
		}
		// The high bits of the first byte give the length, and the remaining bits start the code
		// point. A continuation byte (0x80 to 0xBF) in this place matches none of the patterns and
		// is refused.
		if ((lead & 0xE0) == 0xC0)
			length = 2, code = lead & 0x1F, minimum = 0x80;
		else if ((lead & 0xF0) == 0xE0)
			length = 3, code = lead & 0x0F, minimum = 0x800;
		else if ((lead & 0xF8) == 0xF0)
			length = 4, code = lead & 0x07, minimum = 0x10000;
		else
			return i;
		if (i + length > text.size())
			return i;
		for (std::size_t k = 1; k < length; ++k)
		{
			const auto next = static_cast<unsigned char>(text[i + k]);
			if ((next & 0xC0) != 0x80)
				return i;
			code = (code << 6) | (next & 0x3F);
		}
		// The minimum catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and
		// should have taken one byte.
		if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
			return i;
		i += length;
	}
	return std::string_view::npos;
}

bool isValidUtf8(std::string_view text)
{
	return firstInvalidUtf8(text) == std::string_view::npos;
}

// Value of the numeric character reference starting at text[at] ("&#...;"), or -1 when there
// is none there.
long long numericReferenceAt(std::string_view text, std::size_t at)
{
	if (text.compare(at, 2, "&#") != 0)
		return -1;
	std::size_t i = at + 2;
	const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
	i += hex ? 1 : 0;
	long long value = 0;
	std::size_t digits = 0;
	for (; i < text.size() && text[i] != ';' && digits < 16; ++i, ++digits)
	{
		const char c = text[i];
		int digit = -1;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (hex && c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (hex && c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		if (digit < 0)
			return -1;
		// For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65.
		value = value * (hex ? 16 : 10) + digit;
	}
	// At least one digit and the closing ';' are required, so "&#;" gives -1.
	return digits > 0 && i < text.size() && text[i] == ';' ? value : -1;
}

// Length of the markup at text[at] whose content is taken as it stands (a comment, a CDATA
// section or a processing instruction), 0 when none starts there.
std::size_t literalMarkupAt(std::string_view text, std::size_t at)
{
	static constexpr std::pair<std::string_view, std::string_view> kLiteral[] = {
		{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
	for (const auto& [open, close] : kLiteral)
	{
		if (text.compare(at, open.size(), open) != 0)
			continue;
		// The search starts behind the opening mark, so that "<!-->" does not close itself with
		// its own dashes. Unclosed markup extends to the end of the text, and the parser then
		// reports it.
		const std::size_t end = text.find(close, at + open.size());
		return end == std::string_view::npos ? text.size() - at : end + close.size() - at;
	}
	return 0;
}

// The name of the entity reference at text[at] ("&name;"), empty when no name and ';' follow.
std::string_view entityNameAt(std::string_view text, std::size_t at)
{
	// Bounds the scan, so that a stray '&' in a long word does not read far ahead.
	constexpr std::size_t kLongestName = 64;
	std::size_t i = at + 1;
	while (i < text.size() && i - at <= kLongestName
		&& (std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_' || text[i] == ':'
			|| text[i] == '-' || text[i] == '.'))
		++i;
	return i > at + 1 && i < text.size() && text[i] == ';' ? text.substr(at + 1, i - at - 1) : std::string_view();
}

// The five entities XML defines without any declaration.
bool isPredefinedEntity(std::string_view name)
{
	return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

std::string elementLabel(const pugi::xml_node& node)
{
	return node.type() == pugi::node_element ? std::string("<") + node.name() + ">" : std::string("document");
}

} // namespace

// One child in output order, either an element or a run of text. The element is a handle into the
// parsed document and is valid only as long as that document.
struct CXmlCompiler::CChildItem
{
	pugi::xml_node element; // null for a text run
	std::string text;
};

// The source text is only viewed, not copied, and must stay alive during the call, as error lines
// are counted in it. On failure out is left empty.
bool CXmlCompiler::compile(std::string_view xmlText, std::vector<std::uint8_t>& out, std::string& error)
{
	m_source = xmlText;
	// String 0 is the empty string from the start, so index 0 can stand for "no name" without a
	// lookup.
	m_strings.assign(1, std::string());
	m_indices.clear();
	m_indices.emplace(std::string(), 0);
	m_error.clear();
	out.clear();

	pugi::xml_document document;
	pugi::xml_node root;
	bool ok = checkRawText();
	if (ok)
	{
		// Fragment parsing keeps stray top-level text and extra roots visible, so that they
		// are refused instead of silently dropped.
		const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;
		// The encoding is fixed rather than guessed, so the parser's offsets match the source text
		// used for line numbers.
		const pugi::xml_parse_result parsed = document.load_buffer(xmlText.data(), xmlText.size(), flags, pugi::encoding_utf8);
		if (!parsed)
			m_error = "line " + std::to_string(lineOf(parsed.offset)) + ": malformed XML: " + parsed.description();
		ok = parsed && checkDocument(document, root);
	}
	// Encoded into its own buffer because the pool, which precedes it in the output, is complete
	// only after the last string has been interned.
	CByteWriter body;
	body.putU32(0); // root entry: the loader loads into an existing object and ignores it
	ok = ok && encodeElement(root, 0, body);
	CByteWriter whole;
	ok = ok && writePool(whole);
	if (!ok)
	{
		error = m_error;
		return false;
	}
	whole.putBytes(body.bytes().data(), body.size());
	out = whole.take();
	return true;
}

// What the parser would let through: bytes that are not UTF-8 (named at their own line, not
// at their element's), NUL, and references the compiled file cannot hold. An entity this
// system does not declare would otherwise be kept as its literal text.
bool CXmlCompiler::checkRawText()
{
	const auto failAt = [this](std::size_t at, const std::string& message) {
		m_error = "line " + std::to_string(lineOf(static_cast<std::ptrdiff_t>(at))) + ": " + message;
		return false;
	};
	// Strings are stored with a terminating NUL, so one inside a text would cut it short; the same
	// goes for a reference to NUL below.
	if (const std::size_t nul = m_source.find('\0'); nul != std::string_view::npos)
		return failAt(nul, "NUL byte in the input");
	if (const std::size_t bad = firstInvalidUtf8(m_source); bad != std::string_view::npos)
		return failAt(bad, "text is not valid UTF-8");
	for (std::size_t i = 0; i < m_source.size(); ++i)
	{
		if (m_source[i] == '<')
		{
			// A document type is refused as a whole once parsed, entities and all.
			if (m_source.compare(i, 9, "<!DOCTYPE") == 0)
				return true;
			const std::size_t literal = literalMarkupAt(m_source, i);
			// Skips comments, CDATA and processing instructions, where '&' is plain text; the
			// loop's own step adds the last byte. For an ordinary tag only the '<' is passed, so
			// references in attribute values are checked as well.
			i += literal > 0 ? literal - 1 : 0;
			continue;
		}
		if (m_source[i] != '&')
			continue;
		if (m_source.compare(i, 2, "&#") == 0)
		{
			const long long value = numericReferenceAt(m_source, i);
			if (value == 0)
				return failAt(i, "character reference to NUL");
			if (value < 0)
				return failAt(i, "malformed character reference");
			continue;
		}
		const std::string_view name = entityNameAt(m_source, i);
		if (name.empty())
			return failAt(i, "'&' that starts no reference (write \"&amp;\")");
		if (!isPredefinedEntity(name))
			return failAt(i, "undeclared entity '&" + std::string(name) + ";'");
	}
	return true;
}

// Goes through the top-level nodes and hands the single element back in root, which must be null
// on entry, since a set root means a second element was found.
bool CXmlCompiler::checkDocument(const pugi::xml_node& document, pugi::xml_node& root)
{
	for (const pugi::xml_node& node : document.children())
	{
		switch (node.type())
		{
		case pugi::node_declaration:
		{
			const std::string_view encoding = node.attribute("encoding").value();
			std::string lower(encoding);
			// The comparison ignores case, so "UTF-8" is accepted; a declaration without an
			// encoding is accepted too.
			std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			if (!lower.empty() && lower != "utf-8" && lower != "utf8")
				return fail(node, "unsupported encoding '" + std::string(encoding) + "' (only UTF-8 is read)");
			break;
		}
		case pugi::node_doctype:
			return fail(node, "a DOCTYPE is not supported (its entities would not be expanded)");
		case pugi::node_pcdata:
		case pugi::node_cdata:
			if (!isBlank(node.value()))
				return fail(node, "text outside the root element");
			break;
		case pugi::node_element:
			if (root)
				return fail(node, "more than one root element");
			root = node;
			break;
		default:
			break;
		}
	}
	// Fragment parsing accepts a document without any element, so the case has to be caught here.
	if (!root)
		return fail(document, "no root element");
	// Templates are recognised only as children, in encodeChildren; the root is always written as
	// an ordinary element.
	if (std::strcmp(root.name(), kTemplateTag) == 0)
		return fail(root, "the root element cannot be a template");
	return true;
}

// A node is its kind byte, the attributes, then the children. Its own tag and name are not part of
// it: the parent writes them just before the node.
bool CXmlCompiler::encodeElement(const pugi::xml_node& element, int depth, CByteWriter& out)
{
	if (depth > kMaxDepth)
		return fail(element, "elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
	out.putU8(kElementKind);
	return encodeAttributes(element, out) && encodeChildren(element, depth, out);
}

bool CXmlCompiler::encodeAttributes(const pugi::xml_node& element, CByteWriter& out)
{
	// The parser accepts repeated attributes, so they are found here. The views point into the
	// parsed document, which outlives this set.
	std::set<std::string_view> seen;
	std::size_t count = 0;
	// The count is known only after the loop, as "name" is left out, so a placeholder is written
	// and patched.
	const std::size_t countPosition = out.size();
	out.putU16(0);
	for (const pugi::xml_attribute& attribute : element.attributes())
	{
		const std::string_view name = attribute.name();
		if (!seen.insert(name).second)
			return fail(element, "duplicate attribute '" + std::string(name) + "'");
		// The name belongs in the entry the parent writes. Skipping it after the duplicate test
		// means a second "name" is still refused.
		if (name == kNameAttribute)
			continue;
		// The count is stored in 16 bits, so kMaxCount must not exceed 65535.
		if (++count > kMaxCount)
			return fail(element, "more than " + std::to_string(kMaxCount) + " attributes");
		std::uint16_t nameIndex = 0;
		std::uint16_t valueIndex = 0;
		if (!intern(name, element, nameIndex) || !intern(attribute.value(), element, valueIndex))
			return false;
		out.putU16(nameIndex);
		out.putU16(valueIndex);
	}
	out.patchU16(countPosition, static_cast<std::uint16_t>(count));
	return true;
}

bool CXmlCompiler::encodeChildren(const pugi::xml_node& element, int depth, CByteWriter& out)
{
	// Collecting first gives the final number of children, so this count needs no patching.
	std::vector<CChildItem> items;
	if (!collectChildren(element, items))
		return false;
	if (items.size() > kMaxCount)
		return fail(element, "more than " + std::to_string(kMaxCount) + " children");
	out.putU16(static_cast<std::uint16_t>(items.size()));
	for (const CChildItem& item : items)
	{
		std::uint16_t tagIndex = 0;
		std::uint16_t nameIndex = 0;
		if (!item.element)
		{
			// Text is a "content" child whose only attribute "value" holds it.
			std::uint16_t valueNameIndex = 0;
			std::uint16_t valueIndex = 0;
			if (!intern(kContentTag, element, tagIndex) || !intern(kContentTag, element, nameIndex)
				|| !intern(kValueAttribute, element, valueNameIndex) || !intern(item.text, element, valueIndex))
				return false;
			out.putU16(tagIndex);
			out.putU16(nameIndex);
			// A complete element node: one attribute, its name and value, and no children.
			out.putU8(kElementKind);
			out.putU16(1);
			out.putU16(valueNameIndex);
			out.putU16(valueIndex);
			out.putU16(0);
			continue;
		}
		// Without a "name" attribute the value reads as empty, which interns to index 0.
		if (!intern(item.element.name(), item.element, tagIndex)
			|| !intern(item.element.attribute(kNameAttribute).value(), item.element, nameIndex))
			return false;
		out.putU16(tagIndex);
		out.putU16(nameIndex);
		const bool isTemplate = std::strcmp(item.element.name(), kTemplateTag) == 0;
		if (!(isTemplate ? encodeTemplate(item.element, depth + 1, out) : encodeElement(item.element, depth + 1, out)))
			return false;
	}
	return true;
}

// Adjacent text pieces (split by comments or CDATA sections) form one run; runs of blanks
// only are layout, not content.
bool CXmlCompiler::collectChildren(const pugi::xml_node& element, std::vector<CChildItem>& items)
{
	// In "a<!-- x -->b" the two pieces are joined to the single run "ab".
	std::string run;
	auto flushRun = [&]() {
		if (!isBlank(run))
			items.push_back({pugi::xml_node(), run});
		run.clear();
	};
	for (const pugi::xml_node& child : element.children())
	{
		if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
			run += child.value();
		else if (child.type() == pugi::node_element)
		{
			// The text before an element must be added first, or the order of the children would
			// change.
			flushRun();
			items.push_back({child, std::string()});
		}
	}
	flushRun();
	return true;
}

// A template's data node holds its one element as an entry of its own (the tag again, name 0)
// followed by that element's node.
bool CXmlCompiler::encodeTemplate(const pugi::xml_node& element, int depth, CByteWriter& out)
{
	if (depth > kMaxDepth)
		return fail(element, "elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
	for (const pugi::xml_attribute& attribute : element.attributes())
		if (std::strcmp(attribute.name(), kNameAttribute) != 0)
			return fail(element, "a template takes no attribute but \"name\" (found '" + std::string(attribute.name()) + "')");
	if (*element.attribute(kNameAttribute).value() == '\0')
		return fail(element, "a template needs a non-empty \"name\"");
	std::vector<CChildItem> items;
	if (!collectChildren(element, items))
		return false;
	// Blank text was already dropped, so line breaks around the element do no harm.
	if (items.size() != 1 || !items.front().element)
		return fail(element, "a template must hold exactly one element and no text");
	const pugi::xml_node& data = items.front().element;
	// The held element goes straight to encodeElement, which would write an inner template as an
	// ordinary element. Further down templates are allowed, as they pass through encodeChildren.
	if (std::strcmp(data.name(), kTemplateTag) == 0)
		return fail(data, "a template cannot directly hold another template");

	std::uint16_t tagIndex = 0;
	if (!intern(data.name(), data, tagIndex))
		return false;
	out.putU8(kDataKind);
	out.putU16(tagIndex);
	const std::size_t lengthPosition = out.size();
	out.putU32(0);
	// Taken behind the length field, so the length covers only the entry and its node. An element
	// without attributes or children gives 9: two indices (4), the kind (1) and two zero counts
	// (4).
	const std::size_t start = out.size();
	out.putU16(tagIndex);
	out.putU16(0);
	if (!encodeElement(data, depth + 1, out))
		return false;
	const std::size_t length = out.size() - start;
	if (length > std::numeric_limits<std::uint32_t>::max())
		return fail(element, "template data larger than 4 GB");
	out.patchU32(lengthPosition, static_cast<std::uint32_t>(length));
	return true;
}

// Gives equal texts the same index and new ones the next free index, in order of first use. The
// element passed as where serves only to locate an error.
bool CXmlCompiler::intern(std::string_view text, const pugi::xml_node& where, std::uint16_t& index)
{
	const auto found = m_indices.find(std::string(text));
	if (found != m_indices.end())
	{
		index = found->second;
		return true;
	}
	// Needed although the source was checked: "&#xD800;" is plain ASCII there, but expands to a
	// surrogate, which is not valid UTF-8.
	if (!isValidUtf8(text))
		return fail(where, "text is not valid UTF-8");
	// Tested before the cast; kMaxStrings must not exceed 65536, or indices would wrap.
	if (m_strings.size() >= kMaxStrings)
		return fail(where, "more than " + std::to_string(kMaxStrings) + " distinct strings");
	index = static_cast<std::uint16_t>(m_strings.size());
	m_strings.emplace_back(text);
	m_indices.emplace(std::string(text), index);
	return true;
}

// Writes the count, the block size, the offset table and the strings. For "" and "ab" the table
// takes 8 bytes and the strings 1 + 3, so the block size is 12 and the offsets are 8 and 9.
bool CXmlCompiler::writePool(CByteWriter& out)
{
	// Summed in 64 bits so that a pool too large is noticed before the values are cut to 32 bits.
	std::uint64_t blockSize = 4 * static_cast<std::uint64_t>(m_strings.size());
	for (const std::string& text : m_strings)
		blockSize += text.size() + 1;
	if (blockSize > std::numeric_limits<std::uint32_t>::max())
	{
		m_error = "the string pool is larger than 4 GB";
		return false;
	}
	out.putU32(static_cast<std::uint32_t>(m_strings.size()));
	out.putU32(static_cast<std::uint32_t>(blockSize));
	std::uint32_t offset = static_cast<std::uint32_t>(4 * m_strings.size());
	for (const std::string& text : m_strings)
	{
		out.putU32(offset);
		offset += static_cast<std::uint32_t>(text.size() + 1);
	}
	// The order must match the offset loop above; the extra byte is the terminating NUL.
	for (const std::string& text : m_strings)
		out.putBytes(text.c_str(), text.size() + 1);
	return true;
}

// A negative offset means the node has no known position, and the line is then left out of the
// message.
bool CXmlCompiler::fail(const pugi::xml_node& where, const std::string& message)
{
	const std::ptrdiff_t offset = where.offset_debug();
	std::string location = offset >= 0 ? "line " + std::to_string(lineOf(offset)) + ": " : std::string();
	m_error = location + elementLabel(where) + ": " + message;
	return false;
}

std::size_t CXmlCompiler::lineOf(std::ptrdiff_t offset) const
{
	// Clamped to the text, so that an offset before the start or past the end still gives a line.
	const std::size_t end = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), m_source.size());
	return 1 + static_cast<std::size_t>(std::count(m_source.begin(), m_source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

} // namespace zem::tools
