#pragma once

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Platform/CUriListReader.h"

#include <cstddef>
#include <cstdint>

namespace zem::test {

// Reads arbitrary bytes as a dropped-file list into a list that holds one entry already. A
// list that reads holds only absolute paths without NUL within the length bound after that
// entry; one that fails leaves the entry alone. False on a broken promise.
inline bool checkUriListBytes(const std::uint8_t* bytes, std::size_t size)
{
	CStringList paths;
	paths.add("kept");
	CErrorChain* error = CUriListReader::readFilePaths(bytes, size, paths);
	if (error != nullptr)
	{
		CErrorChain::release(error);
		return paths.count() == 1 && *paths[0] == CString("kept");
	}
	if (paths.count() < 1 || paths.count() > 1 + CUriListReader::kMaxPaths)
		return false;
	for (int i = 1; i < paths.count(); ++i)
	{
		const CString& path = *paths[i];
		if (path.isEmpty() || path.charAt(0) != U'/' || static_cast<std::size_t>(path.length()) > CUriListReader::kMaxPathBytes)
			return false;
		for (int c = 0; c < path.length(); ++c)
			if (path.charAt(c) == 0)
				return false;
	}
	return true;
}

} // namespace zem::test
