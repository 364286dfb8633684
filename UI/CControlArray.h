#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CDynListObject.h"
#include "UI/CUIParamUndoGroup.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CAttrMap;
class CAttrValue;
class CUIParam;

// "ui:control-array": a row of small controls made at run time from the template "object-tag",
// one per entry of a title list ("object-title-list"), per the count parameter or per
// "object-count". Element i ("object<i>") follows element offset i of the values parameter: the
// array hands it "object-index", "object-index-incr", "object-title", "object-value" (the index
// of the item of the dynamic list "object-value-list" whose value the parameter holds),
// "object-value-title" and "object-value-list", and marks an unknown value with the view state
// "error" on the view the element's "object-state-path" names. Popup results, texts and
// default toggles write the parameter back, each as one undo step. In attribute mode every
// element shows the array's own "object-value" instead and no parameter is written.
//
// Plain-mode parameter handler: its UI parameters are the children "ui-param-count",
// "ui-param-selected-object" and "ui-param-values". Main thread only, no locks.
class CControlArray : public CView, public CUIParamUpdateHandler
{
public:
	CControlArray();
	~CControlArray() override;

	// Binds the interface client (the undo group's), reads the flags and texts; fails without
	// "object-tag".
	[[nodiscard]] CErrorChain* init() override;
	// Binds the title list, makes the first elements, then "control-array-ready".
	[[nodiscard]] CErrorChain* initChilds() override;

	// The base's step, then the elements' values again (their titles empty while disabled).
	[[nodiscard]] CErrorChain* setDisabled(bool disabled) override;
	[[nodiscard]] CErrorChain* attrIsDisabled(CAttrValue& value) override;
	[[nodiscard]] CErrorChain* updateDisabledState() override;
	// The chosen item of an element's popup ("index", "source", "combine-changes"); see the
	// source. Replaces the view's forwarding.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	// Inactive UI parameters disable the array; errors are logged.
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// "element": the key of the toggle memory.
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& value); ZEM_HANDLER_LINE(attrElement)
	// "selected-object": ignored while a selected-object parameter is registered.
	[[nodiscard]] virtual CErrorChain* attrSelectedObject(CAttrValue& value); ZEM_HANDLER_LINE(attrSelectedObject)
	// "values-changed" of the title list: as many elements as titles, each its title.
	[[nodiscard]] virtual CErrorChain* onObjectTitleListUpdate(); ZEM_HANDLER_LINE(onObjectTitleListUpdate)
	// "dynamic-list-updated" of the value list: the values again.
	[[nodiscard]] virtual CErrorChain* onObjectValueListUpdate(); ZEM_HANDLER_LINE(onObjectValueListUpdate)
	// "set-object-value-by-string" ("string"): "object-value" = the index of the item with that
	// text (attribute mode shows it).
	[[nodiscard]] virtual CErrorChain* onSetObjectValueByString(CAttrMap& params); ZEM_HANDLER_LINE(onSetObjectValueByString)
	// "toggle-default-value" ("object-index"): the element goes to its default, and from its
	// default back to the value it had.
	[[nodiscard]] virtual CErrorChain* onToggleDefaultValue(CAttrMap& params); ZEM_HANDLER_LINE(onToggleDefaultValue)

	// Creates or releases elements until there are count (surplus ones are hidden at once and
	// deleted when the bridged release arrives).
	[[nodiscard]] CErrorChain* updateElements(std::int32_t count);
	// Every element's value index, value text and "error" state; nothing before the load ended.
	[[nodiscard]] CErrorChain* updateValues();
	// The item of the dynamic list the element's value selects (-1: none).
	std::int32_t getElementValueIndex(std::int32_t elementIndex);
	// Binds the dynamic list (or a wrapper of the value list named) when it does not resolve.
	[[nodiscard]] CErrorChain* bindValueList();
	// The disabled state: the flag or any registered UI parameter inactive.
	[[nodiscard]] CErrorChain* setDisabledFromParams(bool disabled);

	std::int32_t getElement() const { return element; }
	std::int32_t getSelectedObject() const { return selectedObject; }
	const CArray<CView*>& getElements() const { return elements; }
	CUIParam* getValuesParam() const { return valuesParam; }
	// The remembered values of the current "element" (null before the first toggle).
	const CTreeMap<std::int32_t, double>* getToggleMemory() const { return toggleMemory.findValue(element); }

	CTarget<CAudioInterfaceClient*> interfaceClient;
	CTarget<CValueList*> titleList;
	CTarget<CDynListObject*> valueList;

private:
	[[nodiscard]] CErrorChain* growElements(std::int32_t count);
	[[nodiscard]] CErrorChain* shrinkElements(std::int32_t count);
	// The dynamic list's texts of list 0 fetched anew in the text mode given; false without a list.
	bool fetchValueTexts(std::uint8_t mode, CStringList& texts);
	// The text an element shows for item v of the texts.
	CString valueTitle(const CStringList& texts, std::int32_t itemIndex) const;
	// The view whose "error" state marks the element's unknown value.
	CView* stateViewOf(CView* elementView) const;
	// True when the array or a view above it is disabled.
	bool isDisabledUpwards() const;
	// Writes the chosen value into the values parameter as one undo step.
	void writePopupValue(std::int32_t elementIndex, double value, bool combine);
	[[nodiscard]] CErrorChain* applyAttrModeResult(std::int32_t value, CAttrMap& params);

	bool isAttrMode = false;
	bool isCallPopupResult = false;
	bool isDisableValuesUpdate = false;
	bool isIgnoreInactiveValues = false;
	bool isUniqueValuesOnly = false;
	std::int32_t element = 0;
	CArray<CView*> elements;
	CString objectTag;
	CUIParamUndoGroup undoGroup;
	bool hasUndoGroup = false;
	bool isBindingValueList = false;
	CTreeMap<std::int32_t, CTreeMap<std::int32_t, double>> toggleMemory;
	std::int32_t selectedObject = -1;
	CUIParam* countParam = nullptr;
	CUIParam* selectedObjectParam = nullptr;
	CUIParam* valuesParam = nullptr;
	CString unknownValueText;
	CString valueSeparator;
};

} // namespace zem
