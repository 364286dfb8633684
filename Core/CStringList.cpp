/*
 * Builds a string from plain text in a slot the list owns.
 */
#include "Core/CStringList.h"

namespace zem {

template class CPtrList<CString>;

CString* CStringList::add(const char* text)
{
	CString** slot = m_items.add();
	*slot = zemNew<CString>(text);
	return *slot;
}

} // namespace zem
