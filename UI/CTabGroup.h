#pragma once

#include "Core/CString.h"

namespace zem {

class CErrorChain;
class CValueList;
class CView;

// The text fields that Tab steps through: a value list under the root view, named after the
// group (".tab-group-value-list-" and the name, "." and "#" read as "--" so that names from
// either separator meet), holding the full names of its members in the order they joined.
// Shared by every kind of text field; main thread only.
class CTabGroup
{
public:
	// The list's path from the root view for a group name; empty for an empty name.
	static CString listPath(const CString& groupName);
	// Finds the group's list, or creates it under the root view from the template listTag,
	// and appends the view's full name. path receives the list's path (empty outside a group).
	[[nodiscard]] static CErrorChain* join(CView& view, const CString& groupName, const CString& listTag, CString& path);
	// The list at path from the view's root view; null when it is gone or no value list.
	static CValueList* find(const CView& view, const CString& path);
	// Removes the first entry equal to the view's full name; a failure is only logged.
	static void leave(const CView& view, const CString& path);
	// The member a Tab step from source lands on, looked up from finder: the next (or previous)
	// shown and enabled member other than source and finder, wrapping round; null when none.
	static CView* findTarget(const CView& finder, const CView& source, const CString& path, bool backwards);
	// Asks the window renderer (the root view's "window") to give the key focus to the view
	// of that full name (empty: to none); nothing without a renderer.
	[[nodiscard]] static CErrorChain* changeKeyFocus(CView& view, const CString& viewName, bool isTab);
};

} // namespace zem
