/*
 * Keeps a list of host window ids with their frame objects, which set maintains and find searches
 * from the front.
 */
#include "Platform/CNativeHostFrame.h"

#include "Core/CArray.h"

namespace zem {

namespace {

struct CRegistration
{
	unsigned long parentWindow;
	// Borrowed: nothing here deletes it, so it has to be unregistered before it is destroyed.
	CNativeHostFrame* frame;
};

// Main thread only; a host holds few editors.
CArray<CRegistration>& registrations()
{
	static CArray<CRegistration> list;
	return list;
}

} // namespace

CNativeHostFrame* CNativeHostFrame::find(unsigned long parentWindow)
{
	for (const CRegistration& entry : registrations())
		if (entry.parentWindow == parentWindow)
			return entry.frame;
	return nullptr;
}

void CNativeHostFrame::set(unsigned long parentWindow, CNativeHostFrame* frame)
{
	CArray<CRegistration>& list = registrations();
	for (int i = 0; i < list.count(); ++i)
		if (list[i].parentWindow == parentWindow)
		{
			if (frame != nullptr)
				list[i].frame = frame;
			else
				list.removeAt(i);
			return;
		}
	// Window 0 is never stored, so find(0) returns null.
	if (frame != nullptr && parentWindow != 0)
		list.add(CRegistration{parentWindow, frame});
}

} // namespace zem
