#pragma once

#include <string>
#include <vector>

namespace zem::tools {

// A preset bank as its author writes it: an XML file whose values are the texts a user reads
// in the editor ("-20", "4:1", "Peaking"). Reading checks only the file's own shape; what the
// values mean is checked against the parameter definitions when the bank is made.
//
//   <preset-bank name="Factory ROM" id="zz99" form="bank" definitions="audio.modMain"
//                name-key="preset-name" group-count="8" max-presets="14">
//     <keys>bypass-enable groupsel ...</keys>
//     <preset name="Default">
//       <value key="bypass-enable">Off</value>
//       ...
//     </preset>
//   </preset-bank>
//
// form "bank" makes a bank chunk ("abnk"); form "list" makes an enumerated preset list (an
// "alst" item: a bank count of 1, then the bank). Every preset gives every key of <keys>
// exactly once. The value of name-key, when the bank names one (a registry without a name
// parameter has none), must read as the preset's name up to its first ';'.
class CPresetSource
{
public:
	struct CValue
	{
		std::string key;
		std::string text;
		int line = 0;
	};
	struct CPreset
	{
		std::string name;
		int line = 0;
		std::vector<CValue> values;
	};

	// False with a message naming the file and line.
	bool read(const std::string& path, std::string& error);
	// The same from text already in memory; path only names it in messages.
	bool parse(const std::string& text, const std::string& path, std::string& error);

	std::string path;
	std::string bankName;
	std::string id;
	bool isList = false;
	std::string definitions;
	std::string nameKey;
	int groupCount = 1;
	int maxPresets = 0;
	std::vector<std::string> keys;
	std::vector<CPreset> presets;
};

} // namespace zem::tools
