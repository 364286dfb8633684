/*
 * Hands a web address from the UI description to the user's browser by starting xdg-open. The
 * event handler runs openUrl and logs its failure; openUrl starts nothing until browserAddress has
 * vetted and rewritten the text.
 */
#include "UI/CURLOpener.h"

#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Platform/CProcessSpawner.h"

#include <string>
#include <strings.h>

namespace zem {

ZEM_ERROR_SOURCE("UI/CURLOpener");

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
	CErrorChain::logAndRelease(openUrl());
	return nullptr;
}

CErrorChain* CURLOpener::openUrl()
{
	const CString address = browserAddress(getAttrString("url"));
	if (address.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CURLOpener_openUrl_NotWeb Not a web address; the link is not opened.");
	CStringList argv;
	argv.add("xdg-open");
	argv.add(address);
	if (CProcessSpawner::current().spawn(argv) < 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CURLOpener_openUrl_NoOpener Unable to start xdg-open: the web browser could not be opened. "
			"Install the package xdg-utils and a web browser.");
	return nullptr;
}

} // namespace zem
