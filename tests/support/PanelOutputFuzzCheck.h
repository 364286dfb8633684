#pragma once

#include "Core/CStringList.h"
#include "UI/CFileDialog.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zem::test {

// Reads arbitrary bytes as a file panel's answer, both as one path and as a multiple selection.
// An accepted answer has no entry with a line break and no more entries than lines (plus the
// folder); a refused one leaves the list empty. False on a broken promise.
inline bool checkPanelOutputBytes(const std::uint8_t* bytes, std::size_t size)
{
	const std::string output(reinterpret_cast<const char*>(bytes), size);
	std::size_t lines = 1;
	for (const char c : output)
		lines += c == '\n' ? 1 : 0;
	for (const bool multiple : {false, true})
	{
		CStringList results;
		results.add("stale");
		if (!CFileDialog::parsePanelOutput(output, multiple, results))
		{
			if (results.count() != 0)
				return false;
			continue;
		}
		if (static_cast<std::size_t>(results.count()) > (multiple ? lines + 1 : 1))
			return false;
		for (const CString* entry : results)
			for (int c = 0; c < entry->length(); ++c)
				if (entry->charAt(c) == U'\n' || entry->charAt(c) == 0)
					return false;
	}
	return true;
}

} // namespace zem::test
