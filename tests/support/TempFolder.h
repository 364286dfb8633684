#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zem_test {

// A fresh folder under the test temp folder, removed with everything in it.
class TempFolder
{
public:
	TempFolder()
	{
		std::string pattern = ::testing::TempDir() + "zem_files_XXXXXX";
		char* made = mkdtemp(pattern.data());
		mPath = made != nullptr ? std::string(made) + "/" : std::string();
	}
	~TempFolder()
	{
		if (!mPath.empty())
			std::system(("rm -rf '" + mPath + "'").c_str());
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	const std::string& path() const { return mPath; }
	std::string file(const std::string& name) const { return mPath + name; }
	zem::CString string(const std::string& name = "") const { return zem::CString((mPath + name).c_str()); }
	void write(const std::string& name, const std::string& content) const
	{
		std::ofstream(mPath + name, std::ios::binary) << content;
	}
	std::string read(const std::string& name) const
	{
		std::ifstream in(mPath + name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

private:
	std::string mPath;
};

inline std::string utf8Of(const zem::CString& text)
{
	zem::CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	return std::string(reinterpret_cast<const char*>(utf8.data()));
}

// The names in a folder, without "." and "..", in the order the system lists them.
inline std::vector<std::string> folderEntries(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* handle = opendir(folder.c_str()))
	{
		while (const dirent* entry = readdir(handle))
			if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
				names.emplace_back(entry->d_name);
		closedir(handle);
	}
	return names;
}

// A whole file's bytes; none when it cannot be read.
inline std::vector<std::uint8_t> loadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The chain's first line (its message), releasing the chain; empty for success.
inline std::string takeMessage(zem::CErrorChain* chain)
{
	if (chain == nullptr)
		return std::string();
	std::string message = utf8Of(chain->line(0));
	zem::CErrorChain::release(chain);
	return message;
}

} // namespace zem_test
