// kesp-render: renders an audio file through a VST3 plug-in as a host would and reports what
// changed. See CKespRender::printUsage for the commands.
#include "tools/kesp-render/CKespRender.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	zem::render::CKespRender tool(KESP_RENDER_DEFAULT_BUNDLE, stdout, stderr);
	return tool.run(args);
}
