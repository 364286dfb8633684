#pragma once

#include "Core/CErrorChain.h"
#include "Core/CString.h"

#include <cstddef>
#include <string>

namespace zem_test {

// The narrow form of a string, embedded zeros and all.
inline std::string text(const zem::CString& value)
{
	zem::CString narrow = value.toNarrow();
	return std::string(narrow.c_str(), static_cast<std::size_t>(narrow.length()));
}

// The chain's text as the chain gives it, each line ending in '\n'; frees the chain, "" for none.
inline std::string takeText(zem::CErrorChain* chain, bool allLines = false)
{
	zem::CString result;
	zem::CErrorChain::takeText(chain, result, allLines);
	return text(result);
}

// The chain's first line without its newline; frees the chain, "" for none.
inline std::string takeFirstLine(zem::CErrorChain* chain)
{
	std::string line = takeText(chain);
	if (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

// For tests that compare a chain's single message under the name takeText.
namespace trimmed {
inline std::string takeText(zem::CErrorChain* chain)
{
	return takeFirstLine(chain);
}
} // namespace trimmed

} // namespace zem_test
