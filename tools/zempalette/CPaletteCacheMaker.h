#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zem::tools {

// Makes the embedded default of the palette cache from the editor's description: takes its one
// "ui:dynamic-palette" element, loads it through the framework as the editor would (so every
// colour is computed by the same code), and writes the palette's records as a stored
// application-data item (a zlib block of type "adat"). An editor that starts on this cache
// finds every colour already computed.
class CPaletteCacheMaker
{
public:
	// The name the extracted palette is loaded under while making.
	static constexpr const char* kSourceName = "PaletteCacheSource.xml";

	// The cache records alone (version, count, named records).
	static bool makeRecords(std::string_view uiXml, std::vector<std::uint8_t>& records, std::string& error);
	// The stored item: the records in their compressed block.
	static bool make(std::string_view uiXml, std::vector<std::uint8_t>& item, std::string& error);
	// The palette element wrapped in the path it has in the editor ("ui.palette").
	static bool extractPalette(std::string_view uiXml, std::string& paletteXml, std::string& error);
};

} // namespace zem::tools
