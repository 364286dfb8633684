// zemembed: writes the embedded-resource table as a C++ source file.
//   zemembed --symbol S [--namespace N] [--type T] [--include H] --output out.cpp
//            [--] name1 path1 [name2 path2 ...]

#include "tools/common/CToolFile.h"
#include "tools/zemembed/CResourceEmbedder.h"

#include <cstdio>
#include <string>
#include <vector>

using zem::tools::CResourceEmbedder;
using zem::tools::CToolFile;

namespace {

// Returns 2 for mistakes on the command line, where failWith() returns 1 for files that cannot be
// read, generated or written.
int usage(const std::string& problem)
{
	std::fprintf(stderr, "zemembed: %s\nusage: zemembed --symbol S [--namespace N] [--type T] [--include H] --output out.cpp [--] name path ...\n",
		problem.c_str());
	return 2;
}

int failWith(const std::string& message)
{
	std::fprintf(stderr, "zemembed: %s\n", message.c_str());
	return 1;
}

} // namespace

int main(int argc, char** argv)
{
	CResourceEmbedder embedder;
	std::string output;
	int at = 1;
	for (; at < argc; ++at)
	{
		const std::string option = argv[at];
		if (option == "--")
		{
			// Steps past the "--" itself, so that a resource name beginning with two dashes can
			// follow it.
			++at;
			break;
		}
		if (!option.starts_with("--"))
			break;
		// Each option takes exactly one value, and the next argument is taken as it stands, even
		// if it begins with dashes.
		if (at + 1 >= argc)
			return usage("missing value after " + option);
		const std::string value = argv[++at];
		if (option == "--symbol")
			embedder.symbol = value;
		else if (option == "--namespace")
			embedder.nameSpace = value;
		else if (option == "--type")
			embedder.typeName = value;
		else if (option == "--include")
			embedder.include = value;
		else if (option == "--output")
			output = value;
		else
			return usage("unknown option " + option);
	}
	if (output.empty())
		return usage("no --output given");
	// No files at all passes, as 0 is even. Three arguments left over fail, because the last name
	// has no path.
	if ((argc - at) % 2 != 0)
		return usage("files must be given as name and path pairs");

	std::vector<CResourceEmbedder::CFile> files;
	std::string error;
	for (; at < argc; at += 2)
	{
		CResourceEmbedder::CFile file{argv[at], {}};
		if (!CToolFile::readAll(argv[at + 1], file.bytes, error))
			return failWith(error);
		files.push_back(std::move(file));
	}
	std::string source;
	if (!embedder.generate(files, source, error))
		return failWith(error);
	// The output is opened only after every input was read and the source generated, so an earlier
	// failure leaves an existing file untouched.
	if (!CToolFile::writeAll(output, source.data(), source.size(), error))
		return failWith(error);
	return 0;
}
