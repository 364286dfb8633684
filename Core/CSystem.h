#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"

namespace zem {

class CErrorChain;

class CSystem
{
public:
	static constexpr char kErrorMessageTitle[] = "Application Message";
	static constexpr char kErrorMessageText[] =
		"An issue has happened when executing the vendor's application.\n\nIf this issue persists, please contact "
		"application's support staff as soon as possible. Please, copy the following information to the clipboard "
		"by selecting its text and pressing Ctrl+Insert, and send it to the vendor.  Use Shift+Insert to insert "
		"information from the clipboard into your message.";
	static constexpr char kNoDetails[] = "<no details>";

	// Fills "%1".."%9" with the arguments (nothing for a missing one); "%%" is one '%';
	// any other '%' pair vanishes, and so does a '%' at the end.
	static CString formatMessage(const CString& text, const CArray<const CString*>& arguments);

	// Reports a fatal error to the user: logs the chain and deletes it (leaving *chain as it
	// was). A plug-in shows no box of its own on Linux: title, text and details go to the
	// log and to the standard error stream.
	static void showErrorMessage(CErrorChain** chain);
};

} // namespace zem
