// zempreset: makes the plug-in's preset banks at build time from their readable sources.
//   zempreset --output-dir DIR [--resource NAME PATH]... --preset NAME SOURCE [--preset NAME SOURCE]...
// registers each PATH as the embedded resource NAME (the compiled "SharedData.xml" and the
// files it loads), loads the shared tree, converts every SOURCE through the parameter
// definitions and writes DIR/NAME. A list source's NAME is also the resource its names are
// read from while the tree loads (a parameter's "@key" state names). Any unknown or missing
// key, unreadable text or value out of range names its file and line and fails the build.
#include "Audio/CAudioPresetBank.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "tools/common/CToolFile.h"
#include "tools/common/CToolResources.h"
#include "tools/zempreset/CPresetBankMaker.h"
#include "tools/zempreset/CPresetSource.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zem::tools::CPresetBankMaker;
using zem::tools::CPresetSource;

struct CNamedFile
{
	std::string name;
	std::string path;
};

int usage()
{
	std::fprintf(stderr,
		"usage: zempreset --output-dir DIR [--resource NAME PATH]... --preset NAME SOURCE [--preset NAME SOURCE]...\n");
	return 2;
}

bool fail(const std::string& message)
{
	std::fprintf(stderr, "zempreset: %s\n", message.c_str());
	return false;
}

bool run(const std::string& outputDir, const std::vector<CNamedFile>& resources, const std::vector<CNamedFile>& outputs)
{
	zem::tools::CToolResources registered;
	std::string error;
	std::vector<CPresetSource> sources(outputs.size());
	for (std::size_t i = 0; i < outputs.size(); ++i)
	{
		if (!sources[i].read(outputs[i].path, error))
			return fail(error);
		std::vector<std::uint8_t> names;
		if (sources[i].isList && !CPresetBankMaker::writeNames(sources[i], names, error))
			return fail(outputs[i].path + ": " + error);
		if (sources[i].isList)
			registered.add(outputs[i].name, names);
	}
	for (const CNamedFile& resource : resources)
	{
		std::vector<std::uint8_t> bytes;
		if (!zem::tools::CToolFile::readAll(resource.path, bytes, error))
			return fail(error);
		registered.add(resource.name, bytes);
	}

	(void)zem::CCreatorTables::registerAll();
	zem::CObject* root = zem::zemNew<zem::CObject>();
	root->initRoot();
	zem::CObject::setSharedObject(root);
	bool ok = true;
	if (zem::CErrorChain* chain = root->loadXMLData(zem::CString("SharedData.xml"), true))
	{
		std::fprintf(stderr, "zempreset: the shared tree does not load:\n");
		zem::CErrorChain::print(chain);
		zem::CErrorChain::release(chain);
		ok = false;
	}
	for (std::size_t i = 0; ok && i < outputs.size(); ++i)
	{
		zem::CAudioPresetBank bank;
		std::vector<std::uint8_t> bytes;
		ok = CPresetBankMaker::make(sources[i], root, bank, error) && CPresetBankMaker::write(sources[i], bank, bytes, error);
		ok = ok && zem::tools::CToolFile::writeAll(outputDir + "/" + outputs[i].name, bytes.data(), bytes.size(), error);
		if (!ok)
			fail(error);
	}
	zem::CObject::setSharedObject(nullptr);
	root->release();
	return ok;
}

} // namespace

int main(int argc, char** argv)
{
	std::string outputDir;
	std::vector<CNamedFile> resources;
	std::vector<CNamedFile> outputs;
	for (int i = 1; i < argc; ++i)
	{
		const std::string option = argv[i];
		if (option == "--output-dir" && i + 1 < argc)
			outputDir = argv[++i];
		else if ((option == "--resource" || option == "--preset") && i + 2 < argc)
		{
			(option == "--resource" ? resources : outputs).push_back({argv[i + 1], argv[i + 2]});
			i += 2;
		}
		else
			return usage();
	}
	if (outputDir.empty() || outputs.empty())
		return usage();
	return run(outputDir, resources, outputs) ? 0 : 1;
}
