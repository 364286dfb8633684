// CTextView: where the paragraphs come from (the title or the content children) and the first
// selection.
#include "UI/CTextView.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/ContentItems.h"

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
	// A title set the text already, when its handler ran after postInit.
	if (getAttrString("title").isEmpty())
		if (CErrorChain* error = addContentParagraphs())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = applyMaxItemCount())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	selectInitialParagraph();
	if (viewArea() != nullptr)
		viewArea()->requestCompactSize();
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
