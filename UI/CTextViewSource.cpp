// CTextView: where the paragraphs come from (the title or the content children) and the first
// selection.
#include "UI/CTextView.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/ContentItems.h"
#include "UI/ListItemText.h"
#include "UI/Resources/CImageSetObject.h"
#include "Other/CImage.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// The selected paragraph is kept centred this long after initChilds, while the layout settles.
constexpr double kScrollSettleSeconds = 1.0;

} // namespace

CErrorChain* CTextView::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	applyColorSlot(3, getAttrString("text-color"), false);
	applyColorSlot(4, getAttrString("text-color1"), false);
	applyColorSlot(5, getAttrString("text-color2"), false);
	updateOverflowElision();
	// A title set the text already, when its handler ran after postInit; it wins over a source.
	if (getAttrString("title").isEmpty())
	{
		bool bound = false;
		if (CErrorChain* error = bindTextSource(bound))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (!bound)
			if (CErrorChain* error = addContentParagraphs())
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CErrorChain* error = applyMaxItemCount())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	selectInitialParagraph();
	if (viewArea() != nullptr)
		viewArea()->requestCompactSize();
	return nullptr;
}

// A dynamic list wins over a value list; both stay bound for the view's life, so that their
// change events read the source again.
CErrorChain* CTextView::bindTextSource(bool& bound)
{
	bound = false;
	if (wrapper != nullptr)
		wrapper->clearParagraphs();
	const CString sourceAttr("text-source");
	const CString update("text-source-update");
	dynListSource.bind(this, emptyString, emptyString, nullptr, sourceAttr);
	if (dynListSource.get() != nullptr)
	{
		dynListParentId = getAttrInt("dynamic-list-parent-id");
		dynListParentItem = getAttrInt("dynamic-list-parent-item");
		dynListSource.listenEvent(CString("dynamic-list-updated"), update);
		CImage* arrow = findImageSetImage(CString("is.button"), CString("DynListArrow"), false);
		dynListArrow = arrow != nullptr && arrow->layers.count() > 0 ? arrow->layers[0] : nullptr;
		bound = true;
		return ZEM_PASS_UP_OBJ(updateFromTextSource(), getFullName());
	}
	// Not followed: the dynamic-list reference must not answer for a value list later.
	dynListSource.reset();
	valueListSource.bind(this, emptyString, emptyString, nullptr, sourceAttr);
	valueListSource.setRequired(getAttrBool("is-text-source-forced"));
	valueListSource.listenEvent(CString("values-changed"), update);
	if (valueListSource.get() == nullptr)
		return nullptr;
	bound = true;
	return ZEM_PASS_UP_OBJ(updateFromTextSource(), getFullName());
}

CErrorChain* CTextView::onTextSourceUpdate()
{
	return ZEM_PASS_UP_OBJ(updateFromTextSource(), getFullName());
}

namespace {

// The text before the separator's last occurrence; the whole text without one.
CString cutAtSeparator(const CString& text, const CString& separator)
{
	const int at = separator.isEmpty() ? -1 : text.findLast(separator);
	return at >= 0 ? text.substring(0, at) : text;
}

} // namespace

void CTextView::collectSourceTexts(CStringList& texts, std::int32_t& active)
{
	active = -1;
	sourceItems.clear();
	if (CDynList* list = dynListSource.get())
	{
		dynListId = list->getChildList(dynListParentId, dynListParentItem);
		list->clearItemStates(dynListId);
		list->textMode = 0;
		list->getItems(dynListId, sourceItems);
		for (std::int32_t i = 0; i < sourceItems.count(); ++i)
		{
			const CString text = cutAtSeparator(*sourceItems[i], separator);
			texts.add(list->isItemUnavailable(dynListId, i) ? prefixItemText(text, false) : text);
		}
		active = list->getSelectedItem(dynListId);
		return;
	}
	CValueList* list = valueListSource.get();
	if (list == nullptr)
		return;
	sourceItems = list->getValues();
	const std::int32_t single = getAttrInt("text-source-single-value");
	if (single < 0)
	{
		for (const CString* value : sourceItems)
			texts.add(cutAtSeparator(*value, separator));
		return;
	}
	texts.add(single < sourceItems.count() ? cutAtSeparator(*sourceItems[single], separator) : CString());
}

CErrorChain* CTextView::updateFromTextSource()
{
	if (wrapper == nullptr)
		return nullptr;
	isNoItems = false;
	CStringList texts;
	std::int32_t active = -1;
	collectSourceTexts(texts, active);
	const bool hasTexts = !texts.isEmpty();
	if (CErrorChain* error = setAttrInt(CString("is-disabled"), hasTexts ? 0 : 1, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// An empty source shows "no-items-title" as its only paragraph. It takes part in the
	// comparison below like any text, since a wrapper that needs a paragraph keeps an empty one
	// after being cleared.
	isNoItems = !hasTexts;
	if (isNoItems)
		texts.add(getAttrString("no-items-title"));
	// Only what changed is parsed and laid out again.
	for (std::int32_t count = wrapper->getParagraphCount(); count > texts.count(); --count)
		wrapper->removeParagraph(count - 1);
	for (std::int32_t j = 0; j < texts.count(); ++j)
	{
		if (j >= wrapper->getParagraphCount())
			wrapper->addParagraph(*texts[j]);
		else if (!wrapper->getParagraph(j).sourceText.equals(*texts[j]))
			wrapper->setParagraphText(j, *texts[j]);
	}
	if (active >= 0)
		wrapper->setActiveParagraph(active);
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateDrawRegions();
	invalidate();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("text-source-updated"), false), getFullName());
}

CErrorChain* CTextView::clampSelectedParagraph(bool raiseSelectionEvent)
{
	if (wrapper == nullptr)
		return nullptr;
	const std::int32_t selected = wrapper->selectedParagraph;
	const std::int32_t count = wrapper->getParagraphCount();
	const std::int32_t clamped = count == 0 ? -1 : (selected < 0 ? 0 : std::min(selected, count - 1));
	if (clamped == selected && !wrapper->getParagraph(clamped).unavailable)
		return nullptr;
	if (raiseSelectionEvent)
		if (CErrorChain* error = raiseEvent(CString("selected-paragraph-changed"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	wrapper->setSelectedParagraph(clamped);
	return nullptr;
}

CErrorChain* CTextView::addContentParagraphs()
{
	if (wrapper == nullptr)
		return nullptr;
	wrapper->clearParagraphs();
	CStringList texts;
	collectContentItems(*this, texts);
	for (const CString* text : texts)
		wrapper->addParagraph(*text);
	return ZEM_PASS_UP_OBJ(updateCompactSize(), getFullName());
}

// "max-item-count" m limits the view to the height of m + 1 lines and m paragraph gaps.
CErrorChain* CTextView::applyMaxItemCount()
{
	const std::int32_t count = getAttrInt("max-item-count");
	if (count <= 0 || wrapper == nullptr)
		return nullptr;
	wrapper->updateLayout();
	const double lines = (count + 1) * (wrapper->getAscent() + wrapper->getDescent());
	const double height = (lines + count * wrapper->getParagraphSpacing()) / textWindowScale();
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("max-text-height"), height, true), getFullName());
}

void CTextView::selectInitialParagraph()
{
	if (wrapper == nullptr)
		return;
	wrapper->setSelectedParagraph(getAttrInt("selected-paragraph"));
	scrollParagraph = wrapper->selectedParagraph;
	scrollDeadline = getCurrentTime() + kScrollSettleSeconds;
}

void CTextView::scrollToSelected()
{
	if (wrapper == nullptr)
		return;
	scrollParagraph = wrapper->selectedParagraph;
	scrollDeadline = getCurrentTime() + kScrollSettleSeconds;
	queueTextAreaUpdate();
}

CErrorChain* CTextView::attrTitle(CAttrValue& value)
{
	// What the user is typing is not overwritten.
	if (isFocused && !isUpdateWhenFocused)
		return nullptr;
	const CString text = value.getString();
	if (wrapper == nullptr)
		return nullptr;
	const bool changed = wrapper->getParagraphCount() > 1 || !text.equals(wrapper->getParagraph(0).text);
	if (!changed)
		return nullptr;
	title = text;
	wrapper->clearParagraphs();
	wrapper->addParagraph(text);
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	if (isFocused)
		wrapper->selectAll(false);
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("title-changed"), false), getFullName());
}

} // namespace zem
