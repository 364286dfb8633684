/*
 * Builds a row of child buttons and keeps at most one of them active. Titles come from a bound
 * value list or, without one, from a plain count, and a list change rebuilds the whole row. Each
 * button gets command children that send its mouse events back to the selector along with its
 * index, and a release makes that index active. The button list and the active index are shared by
 * nearly all steps: a rebuild empties the list but keeps the index, then compares title keys to
 * decide whether the selection still stands.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSelector");

namespace {

// What an element carries when its description leaves the attribute out (or empty: no template
// and no width is named by nothing).
CString attrOr(const CObject& object, const char* name, const char* fallback)
{
	const CString& value = object.getAttrString(name);
	return value.isEmpty() ? CString(fallback) : value;
}

// One row becomes one command child of a button: its name, the button event it listens to and the
// event it raises on the selector.
struct CButtonCommand
{
	const char* name;
	const char* onEvent;
	const char* runEvent;
	// The extra mouse button's number goes along as "xbutton".
	bool isForwardingXbutton = false;
};

// The button's events and what each raises on the selector, in the order they are made.
constexpr CButtonCommand kButtonCommands[] = {
	{"cmd-release", "mouse-release", "button-released"},
	{"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
	{"cmd-press-r", "mouse-press-r", "button-pressed-r"},
	{"cmd-release-r", "mouse-release-r", "button-released-r"},
	{"cmd-enter", "mouse-enter", "button-enter"},
	{"cmd-exit", "mouse-exit", "button-exit"},
	{"cmd-xbutton", "mouse-xbutton-release", "button-xbutton", true},
};

} // namespace

CSelector::~CSelector()
{
	sharedAttribute.reset();
	titleList.reset();
}

// While this target yields null, storePressed stores nothing and still reports success.
void CSelector::bindSharedAttribute()
{
	sharedAttribute.bind(this, CString(), CString(), nullptr, CString("shared-attribute"));
}

// Expects the active index as it was before the press, so the caller must save it before calling
// setActiveButton. Pressing the button that is already active leaves both equal and writes
// nothing.
CErrorChain* CSelector::storePressed(std::int32_t before, std::int32_t index, bool isFromPress, const CString& value)
{
	// A press that lit no button (an index that is no button's) stands for no value.
	if (activeIndex == before || !isFromPress || index < 0 || index >= buttons.count())
		return nullptr;
	CSharedAttribute* shared = sharedAttribute.get();
	return shared != nullptr ? ZEM_PASS_UP_OBJ(shared->storeValue(value), getFullName()) : nullptr;
}

CErrorChain* CSelector::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Must be read before the first rebuild, because shownPartOf and keyOf split titles with it.
	separator = getAttrString("separator-char");
	titleList.bind(this, CString(), CString(), nullptr, CString("button-title-list"));
	titleList.listenEvent(CString("values-changed"), CString("rebuild-buttons"));
	if (CErrorChain* error = rebuildButtons())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Applied after the rebuild, since setActiveButton can only light buttons already in the list.
	// Without the attribute, -1 asks for no active button.
	const std::int32_t active = hasAttr("active-button") ? getAttrInt("active-button") : -1;
	return ZEM_PASS_UP_OBJ(setActiveButton(active, false), getFullName());
}

// The last separator decides: with ":" as separator, "A:Low:2" has the key "2" and the shown part
// "A:Low". A title without a separator is its own key. Skipping one position assumes a separator
// of one character.
CString CSelector::keyOf(const CString& title) const
{
	const int at = separator.isEmpty() ? -1 : title.findLast(separator);
	return at < 0 ? title : title.substring(at + 1);
}

CString CSelector::shownPartOf(const CString& title) const
{
	const int at = separator.isEmpty() ? -1 : title.findLast(separator);
	return at < 0 ? title : title.substring(0, at);
}

// Hands back the active button's full real title, not just its key; previousKey stays as it was
// when no button is active. A failed hide doesn't stop the loop, so the remaining buttons are
// still hidden and released. The first error is returned and later ones are logged.
CErrorChain* CSelector::dropButtons(CString& previousKey)
{
	// The list lets go of every button before anything can fail: a button handed to the
	// bridge for release must never be touched through it again.
	CArray<CView*> leaving = buttons;
	buttons.clear();
	CErrorChain* firstError = nullptr;
	for (int i = 0; i < leaving.count(); ++i)
	{
		CView* button = leaving[i];
		if (i == activeIndex)
			previousKey = button->getAttrString("real-title");
		if (CErrorChain* error = button->setAttrInt(CString("is-hidden"), 1, true))
		{
			if (firstError == nullptr)
				firstError = error;
			else
				CErrorChain::logAndRelease(error);
		}
		button->releaseBridged();
	}
	return firstError;
}

// Attributes that are the same for all buttons of one rebuild. Height, inner border and colour are
// left out when empty, so the selector imposes no value of its own.
void CSelector::fillCommonAttrs(CAttrMap& initAttrs) const
{
	initAttrs.findOrInsertCStr("placement")->value.setFromCString("left");
	initAttrs.findOrInsertCStr("width")->value.setFromString(attrOr(*this, "button-width", "compact"));
	initAttrs.findOrInsertCStr("is-right-click-allowed")->value.setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
	for (const auto& [source, target] : {std::pair{"button-height", "height"}, std::pair{"button-inner-border", "inner-border"},
			 std::pair{"button-color", "color"}})
	{
		const CString& value = getAttrString(source);
		if (!value.isEmpty())
			initAttrs.findOrInsertCStr(target)->value.setFromString(value);
	}
}

// The old active title must be taken before the buttons go, as it is compared with the new title
// at the same index at the end.
CErrorChain* CSelector::rebuildButtons()
{
	CString previousKey;
	if (CErrorChain* error = dropButtons(previousKey))
		return ZEM_PASS_UP_OBJ(error, getFullName());

	CStringList titles;
	// Used only without a title list; the buttons then show "?".
	std::int32_t count = getAttrInt("button-count");
	if (CValueList* list = titleList.get())
	{
		titles = list->getValues();
		count = titles.count();
	}
	// One map serves the whole loop: createButton overwrites the per-button entries and leaves the
	// common ones standing.
	CAttrMap initAttrs;
	fillCommonAttrs(initAttrs);
	for (std::int32_t i = 0; i < count; ++i)
		if (CErrorChain* error = createButton(i, i < titles.count() ? titles[i] : nullptr, initAttrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());

	if (CErrorChain* error = updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = refreshActiveButton())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setActiveButtonTitle(previousKey), getFullName());
}

CErrorChain* CSelector::createButton(std::int32_t index, const CString* title, CAttrMap& initAttrs)
{
	// The index outlives the rebuild, so the button at the old position is created already lit.
	initAttrs.findOrInsertCStr("is-active")->value.setInt(index == activeIndex ? 1 : 0);
	initAttrs.findOrInsertCStr("real-title")->value.setFromString(title != nullptr ? *title : CString("?"));
	initAttrs.findOrInsertCStr("title")->value.setFromString(title != nullptr ? shownPartOf(*title) : CString("?"));
	CView* button = nullptr;
	if (CErrorChain* error = createChild(button, attrOr(*this, "button-tag", "ui:button"),
			CString("button") + CString::fromInt(index), true, &initAttrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());

	// Made before the commands, which refer to it by its full name to send the index along.
	CObject* params = nullptr;
	if (CErrorChain* error = button->createChild(params, attrOr(*this, "run-event-params-tag", "ui:run-event-params"),
			CString("run-event-params"), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap paramAttrs;
	paramAttrs.findOrInsertCStr("attr")->value.setFromCString("index");
	paramAttrs.findOrInsertCStr("value")->value.setInt(index);
	CObject* param = nullptr;
	if (CErrorChain* error =
			params->createChild(param, attrOr(*this, "param-data-tag", "ui:param"), CString("param"), true, &paramAttrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = createButtonCommands(*button, params->getFullName()))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Added last, so the list holds only buttons whose parameters and commands were all created.
	buttons.add(button);
	return nullptr;
}

CErrorChain* CSelector::createButtonCommands(CView& button, const CString& paramsName)
{
	const CString commandTag = attrOr(*this, "view-command-tag", "ui:view-command");
	for (const CButtonCommand& entry : kButtonCommands)
	{
		CAttrMap attrs;
		attrs.findOrInsertCStr("on-event")->value.setFromCString(entry.onEvent);
		attrs.findOrInsertCStr("run-event")->value.setFromCString(entry.runEvent);
		attrs.findOrInsertCStr("run-event-target")->value.setFromString(getFullName());
		attrs.findOrInsertCStr("run-event-params")->value.setFromString(paramsName);
		if (entry.isForwardingXbutton)
			attrs.findOrInsertCStr("run-event-forward-params")->value.setFromCString("xbutton");
		CObject* command = nullptr;
		if (CErrorChain* error = button.createChild(command, commandTag, CString(entry.name), true, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CSelector::refreshActiveButton()
{
	return ZEM_PASS_UP_OBJ(setActiveButton(activeIndex, false), getFullName());
}

// An index outside the list clears the selection: with three buttons, 5 switches all of them off
// and leaves activeIndex at -1. An unchanged index returns early without touching any button.
CErrorChain* CSelector::setActiveButton(std::int32_t index, bool /*isFromPress*/)
{
	if (index == activeIndex)
		return nullptr;
	activeIndex = -1;
	for (int i = 0; i < buttons.count(); ++i)
	{
		if (i == index)
			activeIndex = i;
		if (CErrorChain* error = buttons[i]->setAttrInt(CString("is-active"), i == index ? 1 : 0, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// Keeps the selection only if the key at the active index is unchanged. If "b" was active at 1 and
// the new list has "c" there, button 0 takes over, even when "b" has merely moved. A changed shown
// part with the same key keeps the selection.
CErrorChain* CSelector::setActiveButtonTitle(const CString& title)
{
	// A shrunken list can leave the index past the buttons: there is no key to compare, and
	// no button outside the list may be touched; the first one takes over.
	const bool isPastEnd = activeIndex >= buttons.count();
	if (!isPastEnd && (activeIndex < 0 || title.isEmpty()))
		return nullptr;
	if (!isPastEnd)
	{
		const CString previous = keyOf(title);
		const CString current = keyOf(buttons[activeIndex]->getAttrString("real-title"));
		if (previous.length() == current.length() && CString::compare(previous, current) == 0)
			return nullptr;
	}
	// No button has index -2, so the call below can't return early when 0 was already active, and
	// every button's state is written again. With an empty list it ends at -1.
	activeIndex = -2;
	return ZEM_PASS_UP_OBJ(setActiveButton(0, false), getFullName());
}

CErrorChain* CSelector::attrActiveButton(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setActiveButton(value.getInt(), false), getFullName());
}

CErrorChain* CSelector::onButtonReleased(CAttrMap& params)
{
	CAttrValue* index = params.findValueCStr("index");
	// A missing index becomes -1, which switches all buttons off.
	const std::int32_t parsed = index != nullptr ? index->getString().toInt(-1) : -1;
	return ZEM_PASS_UP_OBJ(setActiveButton(parsed, true), getFullName());
}

CErrorChain* CSelector::onRebuildButtons()
{
	return ZEM_PASS_UP_OBJ(rebuildButtons(), getFullName());
}

// This handler and those below accept their events without changing the selection; null reports
// success.
CErrorChain* CSelector::onButtonEnter(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CSelector::onButtonExit(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CSelector::onButtonCancelledR(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CSelector::onButtonPressedR(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CSelector::onButtonReleasedR(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CSelector::onButtonXbutton(CAttrMap& /*params*/)
{
	return nullptr;
}

} // namespace zem
