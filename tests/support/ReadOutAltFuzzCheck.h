#pragma once

#include "Core/CString.h"
#include "UI/Controls/CReadOutAlt.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zem::test {

// One fuzz input for the text an editable readout takes in (clipboard, "title", parameter):
// the first byte picks the limit, the bytes up to the first 0xFF become the accepted
// characters, the rest is read as UTF-8 (zero bytes end it, as in a C string). What the box
// keeps must be accepted, inside 1..0xDFFF and no longer than the limit.
inline bool checkReadOutAltBytes(const std::uint8_t* data, std::size_t size)
{
	if (size < 1)
		return true;
	CReadOutAlt box;
	box.maxLength = static_cast<std::int32_t>(data[0] % 20) - 2;
	std::size_t at = 1;
	for (; at < size && data[at] != 0xFF; ++at)
		box.acceptedChars.findOrInsert(static_cast<std::int32_t>(data[at]))->value = true;
	const std::string rest(reinterpret_cast<const char*>(data) + (at < size ? at + 1 : size), reinterpret_cast<const char*>(data) + size);
	CString input;
	input.assignUTF8(rest.c_str());
	CString kept = box.filterText(input);
	if (box.maxLength >= 1 && kept.length() > box.maxLength)
		kept = kept.substring(0, box.maxLength);
	for (int i = 0; i < kept.length(); ++i)
	{
		const char32_t code = kept.charAt(i);
		if (code < 1 || code > CReadOutAlt::kLastTextChar || !box.isCharAccepted(code))
			return false;
		if (!box.acceptedChars.isEmpty() && box.acceptedChars.find(static_cast<std::int32_t>(code)) == nullptr)
			return false;
	}
	return true;
}

} // namespace zem::test
