// zempalette: makes the embedded default of the palette cache at build time.
//   zempalette USERINTERFACE_XML OUTPUT
// loads the palette element of the editor's description through the framework, computes every
// colour and writes the stored cache item to OUTPUT.
#include "tools/common/CToolFile.h"
#include "tools/zempalette/CPaletteCacheMaker.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: zempalette USERINTERFACE_XML OUTPUT\n");
		return 2;
	}
	std::string error;
	std::vector<std::uint8_t> source;
	std::vector<std::uint8_t> item;
	const bool ok = zem::tools::CToolFile::readAll(argv[1], source, error) &&
		zem::tools::CPaletteCacheMaker::make(
			std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), item, error) &&
		zem::tools::CToolFile::writeAll(argv[2], item.data(), item.size(), error);
	if (!ok)
	{
		std::fprintf(stderr, "zempalette: %s: %s\n", argv[1], error.c_str());
		return 1;
	}
	return 0;
}
