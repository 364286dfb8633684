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

	// The lines but the loader's timing lines ("loadXMLData ...").
	std::vector<std::string> linesButLoading() const
	{
		std::vector<std::string> kept;
		for (const std::string& line : lines)
			if (line.rfind("loadXMLData", 0) != 0)
				kept.push_back(line);
		return kept;
	}

	std::vector<std::string> lines;
};

} // namespace zem_test
