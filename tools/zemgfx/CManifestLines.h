#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace zem::tools {

// Reads a manifest line by line: '#' starts a comment, empty lines are skipped, and each other
// line is handed over as fields together with "path:line: " for its messages. False when the
// file cannot be read or a line is refused (the error then names file and line).
class CManifestLines
{
public:
	using FLine = std::function<bool(std::istringstream& fields, const std::string& where, int line, std::string& error)>;

	static bool read(const std::string& path, const FLine& handle, std::string& error)
	{
		std::ifstream file(path);
		if (!file)
		{
			error = path + ": cannot be read";
			return false;
		}
		std::string text;
		for (int number = 1; std::getline(file, text); ++number)
		{
			const std::size_t comment = text.find('#');
			if (comment != std::string::npos)
				text.erase(comment);
			if (text.find_first_not_of(" \t\r") == std::string::npos)
				continue;
			std::istringstream fields(text);
			if (!handle(fields, path + ":" + std::to_string(number) + ": ", number, error))
				return false;
		}
		return true;
	}
};

} // namespace zem::tools
