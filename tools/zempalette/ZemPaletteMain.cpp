// zempalette: makes the embedded defaults that come from the editor's palette at build time.
//   zempalette USERINTERFACE_XML CACHE_OUTPUT [RECORD_OUTPUT [PRESETS_OUTPUT REGISTRY_ID [NAME_OUTPUT]]]
// loads the palette element of the editor's description through the framework, computes every
// colour and writes the stored cache item to CACHE_OUTPUT and, when given, the stored item of
// the palette parameter's record to RECORD_OUTPUT and the colour presets' store (the preset
// "Default" of the registry REGISTRY_ID) to PRESETS_OUTPUT, and the stored colour-scheme name
// that goes with that palette ("Default") to NAME_OUTPUT.
#include "tools/common/CToolFile.h"
#include "tools/zempalette/CPaletteCacheMaker.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
	if (argc != 3 && argc != 4 && argc != 6 && argc != 7)
	{
		std::fprintf(stderr,
			"usage: zempalette USERINTERFACE_XML CACHE_OUTPUT [RECORD_OUTPUT [PRESETS_OUTPUT REGISTRY_ID [NAME_OUTPUT]]]\n");
		return 2;
	}
	std::string error;
	std::vector<std::uint8_t> source;
	std::vector<std::uint8_t> item;
	std::vector<std::uint8_t> record;
	bool ok = zem::tools::CToolFile::readAll(argv[1], source, error);
	const std::string_view description(reinterpret_cast<const char*>(source.data()), source.size());
	ok = ok && zem::tools::CPaletteCacheMaker::make(description, item, error) &&
		zem::tools::CToolFile::writeAll(argv[2], item.data(), item.size(), error);
	ok = ok && (argc == 3 ||
			(zem::tools::CPaletteCacheMaker::makeParamItem(description, record, error) &&
				zem::tools::CToolFile::writeAll(argv[3], record.data(), record.size(), error)));
	std::vector<std::uint8_t> presets;
	ok = ok && (argc < 6 ||
			(zem::tools::CPaletteCacheMaker::makePresetItem(description, argv[5], presets, error) &&
				zem::tools::CToolFile::writeAll(argv[4], presets.data(), presets.size(), error)));
	std::vector<std::uint8_t> name;
	ok = ok && (argc < 7 ||
			(zem::tools::CPaletteCacheMaker::makeNameItem(name, error) &&
				zem::tools::CToolFile::writeAll(argv[6], name.data(), name.size(), error)));
	if (!ok)
	{
		std::fprintf(stderr, "zempalette: %s: %s\n", argv[1], error.c_str());
		return 1;
	}
	return 0;
}
