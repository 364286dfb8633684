#include "UI/CURLOpener.h"

#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "Platform/CProcessSpawner.h"

#include <string>
#include <strings.h>

namespace zem {

CString CURLOpener::browserAddress(const CString& url)
{
	const std::string text = CProcessSpawner::utf8Of(url);
	const bool web = strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "https://", 8) == 0;
	if (!web)
		return CString();
	std::string address;
	for (const char c : text)
	{
		// A control character has no place in an address from the UI description.
		if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
			return CString();
		if (c == ' ')
			address += "%20";
		else
			address += c;
	}
	return CProcessSpawner::fromUtf8(address);
}

CErrorChain* CURLOpener::onOpenUrl()
{
	const CString address = browserAddress(getAttrString("url"));
	if (address.isEmpty())
	{
		writeLog("Not a web address; the link is not opened.");
		return nullptr;
	}
	CStringList argv;
	argv.add("xdg-open");
	argv.add(address);
	if (CProcessSpawner::current().spawn(argv) < 0)
		writeLog("Unable to start xdg-open.");
	return nullptr;
}

} // namespace zem
