#pragma once

#include "Core/CConsole.h"
#include "Core/CLogWriter.h"

#include <string>
#include <vector>

namespace zem_test {

// Takes the console's lines for as long as it lives, so a test can read what was logged.
class CLogCapture : public zem::CConsole
{
public:
	CLogCapture() { zem::setConsoleSink(this); }
	~CLogCapture() override { zem::setConsoleSink(nullptr); }
	void restart() override {}
	void writeLine(const char* line) override { lines.emplace_back(line); }

	// The lines but the timing lines that loading a tree writes (see isLoadTimingLine).
	std::vector<std::string> linesButLoading() const;

	std::vector<std::string> lines;
};

// The timing lines that loading a tree writes (the loader's and the palette's), which tests
// comparing a tree's log leave out.
inline bool isLoadTimingLine(const std::string& line)
{
	return line.rfind("loadXMLData", 0) == 0 || line.rfind("Dynamic palette init time", 0) == 0;
}

inline std::vector<std::string> CLogCapture::linesButLoading() const
{
	std::vector<std::string> kept;
	for (const std::string& line : lines)
		if (!isLoadTimingLine(line))
			kept.push_back(line);
	return kept;
}

} // namespace zem_test
