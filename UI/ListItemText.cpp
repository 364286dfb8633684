/*
 * Classifies list items by their text and adds or strips the unavailable mark.
 */
#include "UI/ListItemText.h"

#include <cstring>

namespace zem {

bool isRegularListItem(const CString& text)
{
	return !text.equals(kListSeparatorItem) && text.find(kListUnavailableMark) != 0;
}

CString prefixItemText(const CString& text, bool markOff)
{
	if (isRegularListItem(text))
		return markOff ? text : CString(kListUnavailableMark) + text;
	if (!markOff)
		return text;
	const int mark = static_cast<int>(std::strlen(kListUnavailableMark));
	// "[N/A]Foo" gives "Foo"; a text of five characters or fewer gives an empty string.
	return text.length() <= mark ? CString() : text.substring(mark);
}

} // namespace zem
