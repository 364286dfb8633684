#pragma once

#include "Core/CObject.h"

namespace zem {

// A link of the editor: "open-url" opens the web address in its "url" attribute in the user's
// browser. Main thread.
class CURLOpener : public CObject
{
public:
	// "open-url": openUrl, its failure written to the log. Always succeeds.
	[[nodiscard]] virtual CErrorChain* onOpenUrl();
	// Starts `xdg-open` with the address as its one argument and does not wait for it. Only
	// "http://" and "https://" addresses open; blanks travel as "%20". Fails, saying why, when
	// the address is none of those or the opener could not be started.
	[[nodiscard]] CErrorChain* openUrl();

	// The address as handed to the browser, or empty when it must not be opened.
	static CString browserAddress(const CString& url);
};

} // namespace zem
