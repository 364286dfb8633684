#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zem::tools {

// Makes the embedded defaults that come from the editor's palette: takes the description's one
// "ui:dynamic-palette" element, loads it through the framework as the editor would (so every
// colour is computed and written by the same code), and writes a stored application-data item
// (a zlib block of type "adat"). The palette cache: an editor that starts on it finds every
// colour already computed. The palette parameter's record: the authored colours, the value
// the "Palette" parameter starts from before the user changes any.
class CPaletteCacheMaker
{
public:
	// What is written from the loaded palette.
	enum class EOutput
	{
		Cache,
		ParamRecord
	};

	// The name the extracted palette is loaded under while making.
	static constexpr const char* kSourceName = "PaletteCacheSource.xml";

	// The cache records alone (version, count, named records).
	static bool makeRecords(std::string_view uiXml, std::vector<std::uint8_t>& records, std::string& error);
	// The palette parameter's record alone.
	static bool makeParamRecord(std::string_view uiXml, std::vector<std::uint8_t>& record, std::string& error);
	// The stored item: the records in their compressed block.
	static bool make(std::string_view uiXml, std::vector<std::uint8_t>& item, std::string& error);
	// The stored item of the palette parameter's record.
	static bool makeParamItem(std::string_view uiXml, std::vector<std::uint8_t>& item, std::string& error);
	// The stored item of the colour presets delivered with the editor ("alst": one bank whose
	// preset "Default" holds the name "Default" and the authored palette's record), for the
	// registry with that id.
	static bool makePresetItem(std::string_view uiXml, const std::string& registryId, std::vector<std::uint8_t>& item, std::string& error);
	// The stored item of the colour scheme's name ("dstr"): "Default", the name the delivered
	// palette carries in the colour presets, so an editor that starts on the embedded palette names
	// it as its preset does.
	static bool makeNameItem(std::vector<std::uint8_t>& item, std::string& error);
	// The name of the delivered palette's preset.
	static constexpr const char* kDefaultName = "Default";
	// The palette element wrapped in the path it has in the editor ("ui.palette").
	static bool extractPalette(std::string_view uiXml, std::string& paletteXml, std::string& error);
};

} // namespace zem::tools
