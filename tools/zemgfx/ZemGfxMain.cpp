// zemgfx: makes the editor's bitmap fonts at build time.
//   zemgfx fonts MANIFEST FACE_FOLDER OUTPUT_FOLDER
// writes OUTPUT_FOLDER/NAME.fnt for every font of the manifest, through the framework's own
// font writer. Any error names its file (and line) and fails the build.
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Other/CFont.h"
#include "tools/common/CToolFile.h"
#include "tools/zemgfx/CFontRasterizer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool writeFonts(const std::string& manifest, const std::string& faces, const std::string& output)
{
	std::vector<zem::tools::CFontSpec> specs;
	std::string error;
	if (!zem::tools::CFontRasterizer::readManifest(manifest, specs, error))
	{
		std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
		return false;
	}
	for (const zem::tools::CFontSpec& spec : specs)
	{
		zem::CFont font;
		if (!zem::tools::CFontRasterizer::render(spec, faces + "/" + spec.face, font, error))
		{
			std::fprintf(stderr, "zemgfx: %s (font %s of %s)\n", error.c_str(), spec.name.c_str(), manifest.c_str());
			return false;
		}
		zem::CBuffer<std::uint8_t> bytes;
		if (zem::CErrorChain* chain = font.saveToMemory(bytes))
		{
			zem::CErrorChain::print(chain);
			zem::CErrorChain::release(chain);
			return false;
		}
		if (!zem::tools::CToolFile::writeAll(output + "/" + spec.name + ".fnt", bytes.data(),
				static_cast<std::size_t>(bytes.size()), error))
		{
			std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
			return false;
		}
	}
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	const std::vector<std::string> args(argv + 1, argv + argc);
	if (args.size() == 4 && args[0] == "fonts")
		return writeFonts(args[1], args[2], args[3]) ? 0 : 1;
	std::fprintf(stderr, "usage: zemgfx fonts MANIFEST FACE_FOLDER OUTPUT_FOLDER\n");
	return 2;
}
