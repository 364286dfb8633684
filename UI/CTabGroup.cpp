/*
 * Keeps the Tab order of views in value lists that hold full view names, so a group stores no view
 * pointers and each step looks its members up again. The path that join hands back is the key the
 * view must keep: leave and findTarget take it to reach the same list through find. An empty path
 * means no group, and these calls then do nothing. The list sits under the root view, or under the
 * view itself when it has no root.
 */
#include "UI/CTabGroup.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CTabGroup");

namespace {

const CObject& lookupBase(const CView& view)
{
	const CObject* root = view.getRootView();
	return root != nullptr ? *root : static_cast<const CObject&>(view);
}

} // namespace

CString CTabGroup::listPath(const CString& groupName)
{
	if (groupName.isEmpty())
		return CString();
	// Works on a copy because the replacements edit the string in place; "a.b#c" gives
	// ".tab-group-value-list-a--b--c".
	CString name = groupName;
	stringReplaceAll(name, ".", "--");
	stringReplaceAll(name, "#", "--");
	return CString(".tab-group-value-list-") + name;
}

CErrorChain* CTabGroup::join(CView& view, const CString& groupName, const CString& listTag, CString& path)
{
	path = listPath(groupName);
	if (path.isEmpty())
		return nullptr;
	CView* root = view.getRootView();
	CObject& parent = root != nullptr ? *root : static_cast<CObject&>(view);
	auto* list = dynamic_cast<CValueList*>(parent.findObject(path));
	if (list == nullptr)
	{
		CObject* created = nullptr;
		// The leading "." belongs to the lookup path only, so the child is created under the name
		// without it; the next join then finds it by the full path.
		if (CErrorChain* error = parent.createChild(created, listTag, path.substring(1), true))
			return ZEM_PASS_UP_OBJ(error, view.getFullName());
		list = dynamic_cast<CValueList*>(created);
		if (list == nullptr)
			return ZEM_ERROR_OBJ(nullptr, view.getFullName(), "@zemstr_CTextView_init_FailTabGroupValueList Tab group list '%1' could not be created", path);
	}
	CStringList names = list->getValues();
	names.add(view.getFullName());
	return ZEM_PASS_UP_OBJ(list->setValues(names), view.getFullName());
}

CValueList* CTabGroup::find(const CView& view, const CString& path)
{
	if (path.isEmpty())
		return nullptr;
	return dynamic_cast<CValueList*>(lookupBase(view).findObject(path));
}

void CTabGroup::leave(const CView& view, const CString& path)
{
	CValueList* list = find(view, path);
	if (list == nullptr)
		return;
	CStringList names = list->getValues();
	// Returning right after the removal means the shifted indexes are never walked.
	for (std::int32_t i = 0; i < names.count(); ++i)
		if (names[i]->equals(view.getFullName()))
		{
			names.removeAt(i);
			CErrorChain::logAndRelease(list->setValues(names));
			return;
		}
}

CView* CTabGroup::findTarget(const CView& finder, const CView& source, const CString& path, bool backwards)
{
	CValueList* group = find(source, path);
	if (group == nullptr || group->getValues().count() < 2)
		return nullptr;
	const CStringList& names = group->getValues();
	const std::int32_t count = names.count();
	std::int32_t at = -1;
	for (std::int32_t i = 0; i < count && at < 0; ++i)
		if (names[i]->equals(source.getFullName()))
			at = i;
	if (at < 0)
		return nullptr;
	// Going back is written as count - 1 steps forward, which keeps the index from turning
	// negative: with 4 members, from index 0, (0 + 3) % 4 is 3, the last one.
	const std::int32_t step = backwards ? count - 1 : 1;
	for (std::int32_t n = 0; n < 2 * count; ++n)
	{
		// The walk may pass the source again, so the loop is bounded; names that no longer resolve
		// to a view are skipped like disabled ones.
		at = (at + step) % count;
		auto* view = dynamic_cast<CView*>(finder.findObject(*names[at]));
		if (view == nullptr || view == &source || view == &finder || !isViewEnabled(view))
			continue;
		if (view->viewArea() != nullptr && view->viewArea()->effectiveVisible())
			return view;
	}
	return nullptr;
}

CErrorChain* CTabGroup::changeKeyFocus(CView& view, const CString& viewName, bool isTab)
{
	const CView* root = view.getRootView();
	const CString windowPath = root != nullptr ? root->getAttrString("window") : CString();
	CObject* window = windowPath.isEmpty() ? nullptr : view.findObject(windowPath);
	if (window == nullptr)
		return nullptr;
	CAttrMap params;
	params.findOrInsertCStr("key-focus-view")->value.setFromString(viewName);
	params.findOrInsertCStr("is-tab")->value.setInt(isTab ? 1 : 0);
	return ZEM_PASS_UP_OBJ(window->runEvent(CString("change-key-focus"), params), view.getFullName());
}

} // namespace zem
