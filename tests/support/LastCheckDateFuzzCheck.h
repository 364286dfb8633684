#pragma once

#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "UI/Controls/CLastCheckDate.h"

#include <cstddef>
#include <cstdint>

namespace zem::test {

// Reads arbitrary bytes as the stored last-check date. A date that reads and passes the check
// is short, printable and shows verbatim in the title template; one that fails leaves the
// date empty. False on a broken promise.
inline bool checkLastCheckDateBytes(const std::uint8_t* bytes, std::size_t size)
{
	if (size > 1u << 20)
		return true;
	CString stored("kept");
	if (CErrorChain* error = decodeAppDataString(bytes, static_cast<std::int32_t>(size), stored))
	{
		CErrorChain::release(error);
		return stored.isEmpty();
	}
	if (CErrorChain* error = CLastCheckDate::checkStoredDate(stored))
	{
		CErrorChain::release(error);
		return true;
	}
	if (stored.length() > CLastCheckDate::kMaxDateLength)
		return false;
	const CString title = CLastCheckDate::fillTemplate(CString("(last checked on %date%)"), stored);
	return title == concatString("(last checked on ", stored) + ")";
}

} // namespace zem::test
