#pragma once

// kesp-render's commands: render a file, list parameters or presets, make the demo signal,
// install the bundle. Everything the tool prints goes to the two given streams.
#include "tools/kesp-render/CRenderJob.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zem::render {

class CKespRender
{
public:
	// defaultBundle: the plug-in used without --plugin.
	CKespRender(std::string defaultBundle, std::FILE* out, std::FILE* err);

	// The exit code: 0, CRenderJob::kFailed or CRenderJob::kRefused.
	int run(const std::vector<std::string>& args);

	static void printUsage(std::FILE* out);
	static void printReport(std::FILE* out, const CRenderReport& report, const CRenderOptions& options,
		const CPluginInstance& plugin, const std::string& pluginPath);

private:
	int render();
	int listParams();
	int listPresets();
	int generate();
	int install();
	bool openPlugin(CPluginInstance& plugin);
	// Closes the plug-in and prints what the strict host found wrong on the way.
	void closePlugin(CPluginInstance& plugin);
	void showProgress(double fraction);
	int refuse(const std::string& message);

	std::string m_defaultBundle;
	std::FILE* m_out;
	std::FILE* m_err;
	CRenderOptions m_options;
	bool m_showsProgress = false;
	int m_shownPercent = -1;
};

} // namespace zem::render
