#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CSharedAttribute.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

namespace zem {

// A row of buttons, one per title of a value list ("button-title-list"; "button-count" buttons
// titled "?" without one), at most one of them active. Each button ("button0", "button1", ...,
// from the run-time template "button-tag") raises "button-released" with its "index" on the
// selector through view commands of its own; a rebuild hides the old buttons at once and frees
// them after the current event, since that event may be running on one of them. A title may
// carry a key after the last "separator-char": the shown text is what precedes it, and the
// active button survives a rebuild while the key at its index stays the same. The derived
// selectors store what a press chose in a shared attribute and show only what comes back.
// Main thread.
class CSelector : public CView
{
public:
	CSelector() = default;
	~CSelector() override;

	[[nodiscard]] CErrorChain* initChilds() override;

	// The active index again, not from a press: with the index -2 every index applies.
	[[nodiscard]] virtual CErrorChain* refreshActiveButton();
	// An equal index changes nothing, which ends the echo of a stored value; an index outside
	// the buttons leaves none active (-1).
	[[nodiscard]] virtual CErrorChain* setActiveButton(std::int32_t index, bool isFromPress);
	// "active-button": setActiveButton, not from a press.
	[[nodiscard]] virtual CErrorChain* attrActiveButton(CAttrValue& value); ZEM_HANDLER_LINE(attrActiveButton)
	// Hover, right clicks and extra buttons: the points where a derived selector could react.
	[[nodiscard]] virtual CErrorChain* onButtonEnter(CAttrMap& params); ZEM_HANDLER_LINE(onButtonEnter)
	[[nodiscard]] virtual CErrorChain* onButtonExit(CAttrMap& params); ZEM_HANDLER_LINE(onButtonExit)
	[[nodiscard]] virtual CErrorChain* onButtonCancelledR(CAttrMap& params); ZEM_HANDLER_LINE(onButtonCancelledR)
	[[nodiscard]] virtual CErrorChain* onButtonPressedR(CAttrMap& params); ZEM_HANDLER_LINE(onButtonPressedR)
	// "button-released": the button of the parameter "index" (-1 when it is no number), as a press.
	[[nodiscard]] virtual CErrorChain* onButtonReleased(CAttrMap& params); ZEM_HANDLER_LINE(onButtonReleased)
	[[nodiscard]] virtual CErrorChain* onButtonReleasedR(CAttrMap& params); ZEM_HANDLER_LINE(onButtonReleasedR)
	[[nodiscard]] virtual CErrorChain* onButtonXbutton(CAttrMap& params); ZEM_HANDLER_LINE(onButtonXbutton)
	// "rebuild-buttons" (the title list's "values-changed").
	[[nodiscard]] virtual CErrorChain* onRebuildButtons(); ZEM_HANDLER_LINE(onRebuildButtons)
	// After a rebuild: keeps the active index only while the button now there has the key of
	// `title`; otherwise the first button becomes active.
	[[nodiscard]] virtual CErrorChain* setActiveButtonTitle(const CString& title);

	// Replaces every button. A failing template stops the rebuild at that button; the buttons
	// made before it stay.
	[[nodiscard]] CErrorChain* rebuildButtons();

	std::int32_t getActiveIndex() const { return activeIndex; }
	int getButtonCount() const { return buttons.count(); }
	CView* getButton(int index) const { return buttons[index]; }
	// The part of a title after the separator's last occurrence; the whole title without one.
	CString keyOf(const CString& title) const;
	// The part before the separator's last occurrence; the whole title without one.
	CString shownPartOf(const CString& title) const;

protected:
	// The derived selectors' "shared-attribute" (a missing one is no error).
	void bindSharedAttribute();
	// After CSelector::setActiveButton: a press that lit another button stores the value.
	[[nodiscard]] CErrorChain* storePressed(std::int32_t before, std::int32_t index, bool isFromPress, const CString& value);

	// -2 after construction and while a reselection is forced.
	std::int32_t activeIndex = -2;
	CArray<CView*> buttons;
	CTarget<CValueList*> titleList;
	CString separator;
	CTarget<CSharedAttribute*> sharedAttribute;

private:
	// Hides every old button and hands it to the bridge for release; the list is empty
	// afterwards, also when hiding one failed (the first failure is returned).
	[[nodiscard]] CErrorChain* dropButtons(CString& previousKey);
	[[nodiscard]] CErrorChain* createButton(std::int32_t index, const CString* title, CAttrMap& initAttrs);
	[[nodiscard]] CErrorChain* createButtonCommands(CView& button, const CString& paramsName);
	void fillCommonAttrs(CAttrMap& initAttrs) const;
};

} // namespace zem
