#pragma once

// The editor's description with a painter in each coloured place, for pictures of the editor
// before its controls draw: every plain view of the main window's content that names a colour
// becomes a "test:fill-view" (support/TestViews.h) that fills its area with that colour, as the
// controls will draw over their places.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zem_test {

// source: the text of "UserInterface.xml"; empty when it holds no main-window content.
inline std::string paintedDescription(const std::string& source)
{
	const std::size_t from = source.find("<ui:view name=\"c\"");
	if (from == std::string::npos)
		return "";
	std::string out = source.substr(0, from);
	std::vector<std::string> open;
	std::size_t at = from;
	while (at < source.size())
	{
		const std::size_t next = source.find('<', at);
		if (next == std::string::npos)
		{
			out += source.substr(at);
			break;
		}
		out += source.substr(at, next - at);
		const std::size_t end = source.find('>', next);
		std::string tag = source.substr(next, end - next + 1);
		if (tag.rfind("<ui:view ", 0) == 0)
		{
			const bool painted = tag.find(" color=\"") != std::string::npos;
			if (painted)
				tag.replace(1, 7, "test:fill-view");
			if (tag.compare(tag.size() - 2, 2, "/>") != 0)
				open.push_back(painted ? "test:fill-view" : "ui:view");
		}
		else if (tag == "</ui:view>" && !open.empty())
		{
			tag = "</" + open.back() + ">";
			open.pop_back();
		}
		out += tag;
		at = end + 1;
	}
	return out;
}

// The same of a file; empty when it cannot be read.
inline std::string paintedDescriptionOfFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream buffer;
	buffer << in.rdbuf();
	return in ? paintedDescription(buffer.str()) : "";
}

} // namespace zem_test
