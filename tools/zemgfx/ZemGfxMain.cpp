// zemgfx: makes the editor's bitmap fonts and image sets at build time.
//   zemgfx fonts MANIFEST FACE_FOLDER OUTPUT_FOLDER
// writes OUTPUT_FOLDER/NAME.fnt for every font of the manifest;
//   zemgfx imageset MANIFEST OUTPUT
// paints the image set of an art manifest;
//   zemgfx sheet OUTPUT.png FILE...
// draws a contact sheet of the fonts (".fnt") or image sets (".is") given. Files go through the framework's own writers. Any
// error names its file (and line) and fails the build.
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Other/CFont.h"
#include "tools/common/CToolFile.h"
#include "Other/CImageSet.h"
#include "tools/zemgfx/CArtManifest.h"
#include "tools/zemgfx/CContactSheet.h"
#include "tools/zemgfx/CFontRasterizer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

bool writeSet(zem::CDataSet& set, const std::string& output)
{
	zem::CBuffer<std::uint8_t> bytes;
	if (zem::CErrorChain* chain = set.saveToMemory(bytes))
	{
		zem::CErrorChain::print(chain);
		zem::CErrorChain::release(chain);
		return false;
	}
	std::string error;
	if (!zem::tools::CToolFile::writeAll(output, bytes.data(), static_cast<std::size_t>(bytes.size()), error))
	{
		std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
		return false;
	}
	return true;
}

bool writeImageSet(const std::string& manifestPath, const std::string& output)
{
	zem::tools::CArtManifest manifest;
	zem::CImageSet set;
	std::string error;
	if (!manifest.read(manifestPath, error) || !manifest.paint(set, error))
	{
		std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
		return false;
	}
	return writeSet(set, output);
}

bool writeSheet(const std::string& output, const std::vector<std::string>& files)
{
	const bool isFont = !files.empty() && files[0].size() > 4 && files[0].substr(files[0].size() - 4) == ".fnt";
	std::vector<std::unique_ptr<zem::CImageSet>> sets;
	std::vector<zem::CImageSet*> pointers;
	for (const std::string& file : files)
	{
		sets.emplace_back(isFont ? new zem::CFont : new zem::CImageSet);
		if (zem::CErrorChain* chain = sets.back()->load(zem::CString(file.c_str())))
		{
			std::fprintf(stderr, "zemgfx: %s cannot be read\n", file.c_str());
			zem::CErrorChain::print(chain);
			zem::CErrorChain::release(chain);
			return false;
		}
		pointers.push_back(sets.back().get());
	}
	std::string error;
	if (!zem::tools::CContactSheet::write(pointers, isFont, output, error))
	{
		std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
		return false;
	}
	return true;
}

bool writeFonts(const std::string& manifest, const std::string& faces, const std::string& output)
{
	std::vector<zem::tools::CFontRecipe> recipes;
	std::string error;
	if (!zem::tools::CFontRasterizer::readManifest(manifest, recipes, error))
	{
		std::fprintf(stderr, "zemgfx: %s\n", error.c_str());
		return false;
	}
	for (const zem::tools::CFontRecipe& recipe : recipes)
	{
		zem::CFont font;
		if (!zem::tools::CFontRasterizer::render(recipe, faces + "/" + recipe.face, font, error))
		{
			std::fprintf(stderr, "zemgfx: %s (font %s of %s)\n", error.c_str(), recipe.name.c_str(), manifest.c_str());
			return false;
		}
		if (!writeSet(font, output + "/" + recipe.name + ".fnt"))
			return false;
	}
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	const std::vector<std::string> args(argv + 1, argv + argc);
	if (args.size() == 4 && args[0] == "fonts")
		return writeFonts(args[1], args[2], args[3]) ? 0 : 1;
	if (args.size() >= 3 && args[0] == "sheet")
		return writeSheet(args[1], std::vector<std::string>(args.begin() + 2, args.end())) ? 0 : 1;
	if (args.size() == 3 && args[0] == "imageset")
		return writeImageSet(args[1], args[2]) ? 0 : 1;
	std::fprintf(stderr, "usage: zemgfx fonts MANIFEST FACE_FOLDER OUTPUT_FOLDER | zemgfx imageset MANIFEST OUTPUT | zemgfx sheet OUTPUT.png FILE...\n");
	return 2;
}
