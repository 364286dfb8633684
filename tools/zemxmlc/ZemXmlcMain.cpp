// zemxmlc: compiles an XML resource into the binary form the framework loads.
//   zemxmlc input.xml output.bin
//   zemxmlc --dump compiled.bin      (prints a compiled file, checking it)

#include "tools/common/CToolFile.h"
#include "tools/zemxmlc/CCompiledXmlDumper.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <cstdio>
#include <string>
#include <string_view>

using zem::tools::CCompiledXmlDumper;
using zem::tools::CToolFile;
using zem::tools::CXmlCompiler;

namespace {

int usage()
{
	std::fprintf(stderr, "usage: zemxmlc input.xml output.bin\n       zemxmlc --dump compiled.bin\n");
	// Status 2 marks a wrong command line; failWith returns 1 for a file that could not be
	// processed.
	return 2;
}

int failWith(const std::string& message)
{
	std::fprintf(stderr, "zemxmlc: %s\n", message.c_str());
	return 1;
}

// Puts the path before compile and dump errors; readAll and writeAll errors go through the
// one-argument form unchanged.
int failWith(const std::string& path, const std::string& message)
{
	return failWith(path + ": " + message);
}

int dumpFile(const std::string& path)
{
	std::vector<std::uint8_t> bytes;
	std::string text;
	std::string error;
	if (!CToolFile::readAll(path, bytes, error))
		return failWith(error);
	CCompiledXmlDumper dumper;
	const bool ok = dumper.dump(bytes, text, error);
	// Printed before ok is tested, so any text produced ahead of a failure still reaches stdout.
	std::fputs(text.c_str(), stdout);
	return ok ? 0 : failWith(path, error);
}

int compileFile(const std::string& input, const std::string& output)
{
	std::vector<std::uint8_t> source;
	std::vector<std::uint8_t> compiled;
	std::string error;
	if (!CToolFile::readAll(input, source, error))
		return failWith(error);
	// The view borrows the buffer of source, which must stay alive and unchanged during compile.
	const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
	CXmlCompiler compiler;
	if (!compiler.compile(text, compiled, error))
		return failWith(input, error);
	// Reached only after a successful compile, so a refused document leaves an existing output
	// file untouched.
	if (!CToolFile::writeAll(output, compiled.data(), compiled.size(), error))
		return failWith(error);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return usage();
	const std::string first = argv[1];
	if (first == "--dump")
		return dumpFile(argv[2]);
	// Must follow the --dump test. An input named -a.xml has to be passed as ./-a.xml.
	if (first.starts_with("-"))
		return usage();
	return compileFile(first, argv[2]);
}
