// CTextView as a menu: sub-lists in popup windows, the chosen item delivered to the opener,
// and the on-screen keyboard of a text field.
#include "UI/CTextView.h"
#include "UI/CVirtualKeyboard.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CWindowRenderer.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// A sub-list opens beside its item, overlapping the menu by this much (layout units).
constexpr std::int32_t kSubListShiftX = -5;

void popupText(CAttrMap& map, const char* name, const char* text)
{
	map.findOrInsertCStr(name)->value.setFromString(CString(text));
}

void popupInt(CAttrMap& map, const char* name, std::int32_t value)
{
	map.findOrInsertCStr(name)->value.setInt(value);
}

} // namespace

// ---- Popup lists ----

CErrorChain* CTextView::openPopupList(std::int32_t index, bool& opened)
{
	opened = false;
	CDynList* list = dynListSource.get();
	if (list == nullptr || wrapper == nullptr)
		return nullptr;
	// The sub-list of another item closes first.
	if (CErrorChain* error = runEvent(CString("popup-toggle")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (list->getChildList(dynListId, index) < 0)
		return nullptr;
	opened = true;
	CAttrMap params;
	buildPopupListParams(index, params);
	return ZEM_PASS_UP_OBJ(runEvent(CString("popup-toggle"), params), getFullName());
}

void CTextView::buildPopupListParams(std::int32_t index, CAttrMap& params)
{
	popupText(params, "popup-tag", "ui:window-app-popup-list");
	popupInt(params, "is-local-popup", 1);
	popupInt(params, "is-popup-window", 0);
	popupInt(params, "is-same-width", 0);
	// Expanded on the sub-list's window, from this menu's window: every level answers the
	// object that opened the first one.
	popupText(params, "original-opener", "{original-opener}");
	popupInt(params, "popup-dynamic-list-parent-id", dynListId);
	popupInt(params, "popup-dynamic-list-parent-item", index);
	popupText(params, "popup-inner-border", "LR6");
	popupText(params, "popup-result-target-redirect-attr", "original-opener");
	popupText(params, "popup-text-alignment", "left");
	popupInt(params, "shift-x", kSubListShiftX);
	const double scale = textWindowScale() > 0.0 ? textWindowScale() : 1.0;
	const double top = wrapper != nullptr && index >= 0 && index < wrapper->getParagraphCount() ? wrapper->getParagraph(index).startY : 0.0;
	params.findOrInsertCStr("shift-y")->value.setDouble(top / scale);
	popupText(params, "window-alignment", "right");
}

// ---- Delivering a choice ----

CErrorChain* CTextView::deliverSelection()
{
	closeEditBox();
	if (wrapper == nullptr)
		return nullptr;
	CObject* target = findObject(getAttrString("result-target"));
	const std::int32_t selected = wrapper->selectedParagraph;
	bool opened = false;
	if (CErrorChain* error = openPopupList(selected, opened))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (opened || target == nullptr)
		return nullptr;
	const CString indexAttr = getAttrString("result-target-index-attr");
	if (!indexAttr.isEmpty())
		if (CErrorChain* error = target->setAttrInt(indexAttr, selected, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString redirectAttr = getAttrString("result-target-redirect-attr");
	CObject* redirect = redirectAttr.isEmpty() ? nullptr : target->findObject(target->getAttrString(redirectAttr.toNarrow().c_str()));
	if (redirect == nullptr)
		return nullptr;
	CAttrMap result;
	if (CErrorChain* error = buildResultParams(selected, result))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(redirect->runEvent(CString("popup-result"), result), getFullName());
}

CErrorChain* CTextView::buildResultParams(std::int32_t selected, CAttrMap& result)
{
	CDynList* list = dynListSource.get();
	if (list != nullptr)
		if (CErrorChain* error = list->getItemParams(dynListId, selected, result))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	popupInt(result, "list-id", list != nullptr ? dynListId : -1);
	popupInt(result, "index", selected);
	// The item as the source holds it: a paragraph may show it shortened or marked.
	CString text;
	if (selected >= 0 && selected < sourceItems.count())
		text = *sourceItems[selected];
	else if (selected >= 0 && selected < wrapper->getParagraphCount())
		text = wrapper->getParagraph(selected).text;
	result.findOrInsertCStr("text")->value.setFromString(text);
	const CView* root = getRootView();
	result.findOrInsertCStr("source-popup")->value.setFromString(root != nullptr ? root->getFullName() : getFullName());
	return nullptr;
}

// ---- The virtual keyboard ----

CErrorChain* CTextView::openVirtualKeyboard()
{
	isVirtualKeyboardPending = false;
	return ZEM_PASS_UP_OBJ(CVirtualKeyboard::open(*this), getFullName());
}

CErrorChain* CTextView::onVirtualKeyboardPress(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(CVirtualKeyboard::press(*this, params), getFullName());
}

} // namespace zem
