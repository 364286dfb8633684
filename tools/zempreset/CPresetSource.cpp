/*
 * Turns the XML text of a preset bank into plain fields and a list of presets, refusing the first
 * thing that breaks the file's shape. read loads the bytes and hands them to parse, which checks
 * the root's attributes first, then the key list, then each preset against that list. Fields are
 * filled as the checks proceed, so after a false return the object may hold part of the content.
 * Messages carry the path and a line counted from the byte offset.
 */
#include "tools/zempreset/CPresetSource.h"

#include "tools/common/CToolFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace zem::tools {

namespace {

// 1-based line of a byte offset.
int lineAt(const std::string& text, std::ptrdiff_t offset)
{
	const auto end = text.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size()));
	return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

// Leaves out untouched on failure. A missing attribute reads as an empty text and fails like any
// other bad value.
bool readCount(const pugi::xml_node& node, const char* name, int low, int high, int& out, std::string& problem)
{
	const pugi::xml_attribute attr = node.attribute(name);
	const std::string value = attr.value();
	char* end = nullptr;
	const long number = std::strtol(value.c_str(), &end, 10);
	// strtol turns "" into 0 without complaint, hence the separate test for empty. With "14x" end
	// stops at the 'x', so trailing characters are refused; a number too large for long comes back
	// as its limit and fails the range test.
	if (value.empty() || *end != '\0' || number < low || number > high)
	{
		problem = std::string("'") + name + "' must be a whole number from " + std::to_string(low) + " to "
			+ std::to_string(high) + " (is '" + value + "')";
		return false;
	}
	out = static_cast<int>(number);
	return true;
}

} // namespace

bool CPresetSource::read(const std::string& sourcePath, std::string& error)
{
	std::vector<std::uint8_t> bytes;
	if (!CToolFile::readAll(sourcePath, bytes, error))
		return false;
	return parse(std::string(bytes.begin(), bytes.end()), sourcePath, error);
}

bool CPresetSource::parse(const std::string& text, const std::string& sourcePath, std::string& error)
{
	path = sourcePath;
	pugi::xml_document document;
	const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
	if (!parsed)
	{
		error = path + ":" + std::to_string(lineAt(text, parsed.offset)) + ": " + parsed.description();
		return false;
	}
	// Always returns false, so that a check can report and leave in one statement.
	auto fail = [&](const pugi::xml_node& node, const std::string& message) {
		error = path + ":" + std::to_string(lineAt(text, node.offset_debug())) + ": " + message;
		return false;
	};
	const pugi::xml_node root = document.document_element();
	if (std::string(root.name()) != "preset-bank")
		return fail(root, "the root element must be <preset-bank>");
	bankName = root.attribute("name").value();
	id = root.attribute("id").value();
	definitions = root.attribute("definitions").value();
	nameKey = root.attribute("name-key").value();
	const std::string form = root.attribute("form").value();
	if (form != "bank" && form != "list")
		return fail(root, "'form' must be \"bank\" or \"list\" (is '" + form + "')");
	isList = form == "list";
	if (id.empty() || id.find(':') != std::string::npos || definitions.empty())
		return fail(root, "'id' (without ':') and 'definitions' must be given");
	std::string problem;
	if (!readCount(root, "group-count", 1, 8, groupCount, problem) || !readCount(root, "max-presets", 1, 1024, maxPresets, problem))
		return fail(root, problem);

	// Without a <keys> element this is a null node whose text is empty, so the case ends at the
	// same error as an empty list.
	const pugi::xml_node keysNode = root.child("keys");
	std::istringstream words(keysNode.text().get());
	// The set answers lookups; the vector keys keeps the declared order.
	std::set<std::string> declared;
	for (std::string key; words >> key;)
	{
		if (!declared.insert(key).second)
			return fail(keysNode, "key '" + key + "' is declared twice");
		keys.push_back(key);
	}
	if (keys.empty())
		return fail(root, "<keys> must list the keys every preset gives");
	if (!nameKey.empty() && declared.count(nameKey) == 0)
		return fail(keysNode, "the name key '" + nameKey + "' is not among the keys");

	std::set<std::string> names;
	for (const pugi::xml_node& node : root.children())
	{
		// The keys were read before this loop, so a preset may stand above <keys> in the file.
		// Text directly under the root is passed over.
		if (node.type() != pugi::node_element || std::string(node.name()) == "keys")
			continue;
		if (std::string(node.name()) != "preset")
			return fail(node, std::string("unexpected element <") + node.name() + ">");
		CPreset preset;
		preset.name = node.attribute("name").value();
		preset.line = lineAt(text, node.offset_debug());
		if (preset.name.empty())
			return fail(node, "a preset needs a name");
		if (!names.insert(preset.name).second)
			return fail(node, "preset '" + preset.name + "' is given twice");
		std::set<std::string> given;
		for (const pugi::xml_node& valueNode : node.children())
		{
			if (valueNode.type() != pugi::node_element)
				continue;
			if (std::string(valueNode.name()) != "value")
				return fail(valueNode, std::string("unexpected element <") + valueNode.name() + "> in a preset");
			// The text is taken as written and may be empty; no meaning is checked here.
			CValue value{valueNode.attribute("key").value(), valueNode.text().get(), lineAt(text, valueNode.offset_debug())};
			if (declared.count(value.key) == 0)
				return fail(valueNode, "preset '" + preset.name + "': unknown key '" + value.key + "'");
			if (!given.insert(value.key).second)
				return fail(valueNode, "preset '" + preset.name + "': key '" + value.key + "' is given twice");
			preset.values.push_back(value);
		}
		// Unknown and repeated keys were refused above, so once none is missing the preset has
		// exactly one value per key. The values stay in the order of the file, not of keys.
		for (const std::string& key : keys)
			if (given.count(key) == 0)
				return fail(node, "preset '" + preset.name + "': missing key '" + key + "'");
		presets.push_back(std::move(preset));
	}
	if (presets.empty())
		return fail(root, "the bank holds no preset");
	// Tested after the loop so that the message can give the full number of presets.
	if (static_cast<int>(presets.size()) > maxPresets)
		return fail(root, "the bank holds " + std::to_string(presets.size()) + " presets, at most "
			+ std::to_string(maxPresets) + " are allowed");
	return true;
}

} // namespace zem::tools
