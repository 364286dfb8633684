/*
 * Keeps a row of child views in step with a count and shows in each the list item that its
 * parameter value selects. Counts come from the title list, the count parameter or an attribute
 * and all go through updateElements, which grows or shrinks the row at its end. Values flow out
 * through getElementValueIndex and valueTitle, in growElements for new views and in updateValues
 * for the whole row, and flow back from onPopupResult through writePopupValue. The value list is
 * bound late, so bindValueList comes before fetchValueTexts. Being disabled blanks the titles, so
 * the handlers of that state end in updateValues.
 */
#include "UI/CControlArray.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CDynListValueList.h"
#include "UI/CLayoutGraph.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"
#include "UI/ListItemText.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CControlArray");

namespace {

// The texts of unavailable items start with this mark; an element shows them without it.
constexpr int kUnavailableMarkLength = 5; // "[N/A]"

// The tolerance grows with the operands: for two values near 1000 it is about 4.4e-13. Two zeros
// compare equal since 0 <= 0, while zero and a non-zero value do not.
bool isSameValue(double a, double b)
{
	return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

void setTextParam(CAttrMap& params, const char* name, const CString& text)
{
	params.findOrInsertCStr(name)->value.setFromString(text);
}

} // namespace

CControlArray::CControlArray() = default;

CControlArray::~CControlArray() = default;

CErrorChain* CControlArray::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), this, CString("interface-client"));
	if (CAudioInterfaceClient* client = interfaceClient.get())
	{
		undoGroup.init(client);
		hasUndoGroup = true;
	}
	isAttrMode = getAttrBool("is-attr-mode");
	isCallPopupResult = getAttrBool("is-call-popup-result");
	isDisableValuesUpdate = getAttrBool("is-disable-values-update");
	isIgnoreInactiveValues = getAttrBool("is-ignore-inactive-values");
	isUniqueValuesOnly = getAttrBool("is-unique-values-only");
	unknownValueText = getAttrString("unknown-value-char");
	valueSeparator = getAttrString("value-separator-char");
	objectTag = getAttrString("object-tag");
	if (objectTag.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CControlArray_init_NoTag Object tag not defined.");
	return nullptr;
}

CErrorChain* CControlArray::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	titleList.bind(this, CString(), CString(), this, CString("object-title-list"));
	titleList.listenEvent(CString("values-changed"), CString("object-title-list-update"));
	// Sources of the count in order of precedence: the title list, then the count parameter, which
	// reports through onUIParamChange, then the attribute.
	if (CValueList* titles = titleList.get())
	{
		if (CErrorChain* error = updateElements(titles->getValues().count()))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (countParam == nullptr)
	{
		const std::int32_t count = getAttrInt("object-count");
		if (count != -1)
			if (CErrorChain* error = updateElements(count))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("control-array-ready"), false), getFullName());
}

// Elements

CErrorChain* CControlArray::updateElements(std::int32_t count)
{
	// A negative count (a parameter out of range) means none.
	if (count < 0)
		count = 0;
	if (count == elements.count())
		return nullptr;
	CErrorChain* error = count > elements.count() ? growElements(count) : shrinkElements(count);
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The layout must place the new row even when the array's own rectangle stays the same.
	if (CViewArea* area = viewArea())
		area->requestAreaUpdate();
	return nullptr;
}

// Appends only the missing elements and leaves the existing ones untouched: going from 2 to 5
// makes object2, object3 and object4. An element joins the array as soon as it is created, so
// after a failure the array holds those made so far and a later call goes on from there.
CErrorChain* CControlArray::growElements(std::int32_t count)
{
	CValueList* titles = titleList.get();
	if (CErrorChain* error = bindValueList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList valueTexts;
	// If no list is bound the texts stay empty, so no index is in range and each new element shows
	// unknownValueText, or nothing while disabled.
	fetchValueTexts(1, valueTexts);
	CDynListObject* list = valueList.get();
	const bool disabled = isDisabledUpwards();
	for (std::int32_t i = elements.count(); i < count; ++i)
	{
		CAttrMap attrs;
		attrs.findOrInsertCStr("object-index")->value.setInt(i);
		attrs.findOrInsertCStr("object-index-incr")->value.setInt(i + 1);
		const bool hasTitle = titles != nullptr && i < titles->getValues().count();
		setTextParam(attrs, "object-title", hasTitle ? *titles->getValues()[i] : unknownValueText);
		const std::int32_t v = getElementValueIndex(i);
		attrs.findOrInsertCStr("object-value")->value.setInt(v);
		const bool isKnown = !disabled && v >= 0 && v < valueTexts.count();
		setTextParam(attrs, "object-value-title", disabled ? CString() : isKnown ? valueTitle(valueTexts, v) : unknownValueText);
		if (list != nullptr)
			setTextParam(attrs, "object-value-list", list->getFullName());
		CString name("object");
		name.append(CString::fromInt(i));
		CView* created = nullptr;
		if (CErrorChain* error = createChild(created, objectTag, name, true, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		elements.add(created);
		if (!isKnown)
			if (CView* stateView = stateViewOf(created))
				if (CErrorChain* error = stateView->setState(CString("error"), true))
					return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// Works in two passes. Hiding can fail and comes before any removal, so an error leaves the array
// complete. Releasing then runs from the back because removeAt shortens the array: cutting 5
// elements to 2 hides 2, 3, 4 and releases 4, 3, 2.
CErrorChain* CControlArray::shrinkElements(std::int32_t count)
{
	for (std::int32_t i = count; i < elements.count(); ++i)
		if (CErrorChain* error = elements[i]->setAttrInt(CString("is-hidden"), 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	for (std::int32_t i = elements.count() - 1; i >= count; --i)
	{
		elements[i]->releaseBridged();
		elements.removeAt(i);
	}
	return nullptr;
}

// Falls back to the element itself when the path is empty, finds nothing or finds an object that
// is not a view, so a valid element gives a result that is not null.
CView* CControlArray::stateViewOf(CView* elementView) const
{
	const CString& path = elementView->getAttrString("object-state-path");
	CView* named = path.isEmpty() ? nullptr : dynamic_cast<CView*>(elementView->findObject(path));
	return named != nullptr ? named : elementView;
}

bool CControlArray::isDisabledUpwards() const
{
	for (const CView* view = this; view != nullptr; view = view->getParentView())
		if (view->isDisabled())
			return true;
	return false;
}

// Values

CErrorChain* CControlArray::bindValueList()
{
	// Binding announces the list's change, whose handler binds again while the list stays
	// missing: the inner call has nothing to add.
	if (isBindingValueList || valueList.get() != nullptr)
		return nullptr;
	isBindingValueList = true;
	CErrorChain* error = CDynListValueList::bindDynList(
		this, valueList, CString("object-value-list"), CString("object-value-list-update"), false);
	isBindingValueList = false;
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

// States and text mode are set before the items are read. The mode stays on the list object after
// the call, so each fetch sets its own: 1 for the titles shown, 0 for the matching in
// onSetObjectValueByString.
bool CControlArray::fetchValueTexts(std::uint8_t mode, CStringList& texts)
{
	CDynListObject* list = valueList.get();
	if (list == nullptr)
		return false;
	list->clearItemStates(0);
	list->textMode = mode;
	list->getItems(0, texts);
	return true;
}

// itemIndex must lie within texts; the callers check it. With the separator "|", "[N/A]Bass|3"
// loses the mark and then everything from the last separator, which leaves "Bass"; "A|B|C" becomes
// "A|B".
CString CControlArray::valueTitle(const CStringList& texts, std::int32_t itemIndex) const
{
	CString text = *texts[itemIndex];
	if (!isRegularListItem(text))
		text = text.substring(kUnavailableMarkLength);
	if (!valueSeparator.isEmpty())
		if (const int at = text.findLast(valueSeparator); at >= 0)
			text = text.substring(0, at);
	return text;
}

// Turns the parameter value into an item index. The minimum is subtracted first because the list
// is searched by the distance from it: value 5 with minimum 1 gives 4, and a list whose item 2 has
// value 4 then yields 2. Without a list the difference itself is the index. In attribute mode
// elementIndex is ignored, so every element gets the same result.
std::int32_t CControlArray::getElementValueIndex(std::int32_t elementIndex)
{
	if (isAttrMode)
		return getAttrInt("object-value");
	if (valuesParam == nullptr)
		return -1;
	const std::int32_t difference =
		roundToInt32(valuesParam->getValue(elementIndex, -1)[0]) - roundToInt32(valuesParam->getMinValue(0));
	if (CDynListObject* list = valueList.get())
		return list->findItemByValue(0, difference);
	return difference;
}

CErrorChain* CControlArray::updateValues()
{
	if (getInitState() < kLoaded)
		return nullptr;
	if (CErrorChain* error = bindValueList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Returns with the last shown values still in place; a missing parameter counts as inactive
	// here.
	if (isIgnoreInactiveValues && (valuesParam == nullptr || !valuesParam->checkActivity()))
		return nullptr;
	const bool disabled = isDisabledUpwards();
	// One fetch serves every element: the texts do not change while the elements are written.
	CStringList texts;
	fetchValueTexts(1, texts);
	for (std::int32_t i = 0; i < elements.count(); ++i)
	{
		CView* elementView = elements[i];
		const std::int32_t v = getElementValueIndex(i);
		if (CErrorChain* error = elementView->setAttrInt(CString("object-value"), v, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		CString text = unknownValueText;
		if (v >= 0 && v < texts.count())
			text = valueTitle(texts, v);
		if (disabled)
			text = CString();
		else
		{
			// The state follows the text: unknownValueText sets it and any other title clears it.
			// A disabled array skips this and leaves the state as it was.
			CView* stateView = stateViewOf(elementView);
			const CString error("error");
			CErrorChain* failed =
				text.equals(unknownValueText) ? stateView->setState(error, false) : stateView->unsetState(error, false);
			if (failed != nullptr)
				return ZEM_PASS_UP_OBJ(failed, getFullName());
		}
		// Titles may hold names the user typed (channels, groups): never read as references.
		if (CErrorChain* error = elementView->setAttrLiteral(CString("object-value-title"), text, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// Disabled state

CErrorChain* CControlArray::setDisabledFromParams(bool disabled)
{
	// A registered but inactive parameter forces the disabled state whatever the argument says;
	// one that is not registered has no vote. The argument false with an inactive values parameter
	// therefore still disables.
	for (CUIParam* param : {countParam, selectedObjectParam, valuesParam})
		disabled = disabled || (param != nullptr && !param->checkActivity());
	return ZEM_PASS_UP_OBJ(setDisabled(disabled), getFullName());
}

// The base goes first because updateValues reads the state back through isDisabledUpwards to
// choose between titles and empty texts.
CErrorChain* CControlArray::setDisabled(bool disabled)
{
	if (CErrorChain* error = CView::setDisabled(disabled))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateValues(), getFullName());
}

CErrorChain* CControlArray::attrIsDisabled(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setDisabledFromParams(value.getBool()), getFullName());
}

CErrorChain* CControlArray::updateDisabledState()
{
	if (CErrorChain* error = CView::updateDisabledState())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateValues(), getFullName());
}

// UI parameters

void CControlArray::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	if (name.equals("ui-param-count"))
		countParam = uiParam;
	else if (name.equals("ui-param-selected-object"))
		selectedObjectParam = uiParam;
	else if (name.equals("ui-param-values"))
		valuesParam = uiParam;
}

void CControlArray::onUIParamActivate(CUIParam* /*uiParam*/)
{
	CErrorChain::logAndRelease(setDisabledFromParams(getAttrBool("is-disabled")));
}

void CControlArray::onUIParamDeactivate(CUIParam* /*uiParam*/)
{
	CErrorChain::logAndRelease(setDisabledFromParams(getAttrBool("is-disabled")));
}

CErrorChain* CControlArray::onUIParamChange(CUIParam* uiParam, std::int32_t /*first*/, std::int32_t /*count*/)
{
	// The guard is needed because the registered pointers may be null: a null argument would match
	// an absent countParam and be dereferenced.
	if (uiParam == nullptr)
		return nullptr;
	if (uiParam == countParam)
		return ZEM_PASS_UP_OBJ(updateElements(roundToInt32(uiParam->getValue(0, -1)[0])), getFullName());
	if (uiParam == selectedObjectParam)
	{
		selectedObject = roundToInt32(uiParam->getValue(0, -1)[0]);
		return nullptr;
	}
	if (uiParam == valuesParam)
		return ZEM_PASS_UP_OBJ(updateValues(), getFullName());
	return nullptr;
}

// Handlers

CErrorChain* CControlArray::attrElement(CAttrValue& value)
{
	// Another key selects another toggle memory and keeps the earlier one, so going back to
	// element 0 finds its remembered values again.
	element = value.getInt();
	return nullptr;
}

CErrorChain* CControlArray::attrSelectedObject(CAttrValue& value)
{
	if (selectedObjectParam == nullptr)
		selectedObject = value.getInt();
	return nullptr;
}

CErrorChain* CControlArray::onObjectTitleListUpdate()
{
	CValueList* titles = titleList.get();
	if (titles == nullptr)
		return nullptr;
	const CStringList& values = titles->getValues();
	// The count is settled first so that the loop below reaches new elements too. With an
	// unchanged count this returns at once and only the titles are rewritten.
	if (CErrorChain* error = updateElements(values.count()))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (std::int32_t i = 0; i < elements.count(); ++i)
	{
		const CString& title = i < values.count() ? *values[i] : unknownValueText;
		if (CErrorChain* error = elements[i]->setAttrLiteral(CString("object-title"), title, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CControlArray::onObjectValueListUpdate()
{
	if (isAttrMode)
		return ZEM_PASS_UP_OBJ(updateValues(), getFullName());
	if (valuesParam != nullptr)
		return ZEM_PASS_UP_OBJ(onUIParamChange(valuesParam, 0, 0), getFullName());
	return nullptr;
}

// Popup results: the source is the element's view that opened the popup (or passed it on).
CErrorChain* CControlArray::onPopupResult(CAttrMap& params)
{
	const bool combine = eventBoolParam(params, "combine-changes");
	// Element 0 is assumed when the event has no source or the source is not found.
	std::int32_t elementIndex = 0;
	if (CAttrValue* source = params.findValueCStr("source"))
		if (const CObject* sourceView = findObject(source->getString()))
			elementIndex = sourceView->getAttrInt("object-index");
	if (elementIndex < 0)
		return nullptr;
	// Without the list the chosen item cannot be told from a value: nothing is written.
	if (CErrorChain* error = bindValueList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CDynListObject* list = valueList.get();
	if (list == nullptr)
		return nullptr;
	const std::int32_t index = eventIntParam(params, "index", 0);
	// A result of -1 is taken as an item without a value of its own, and its index stands in.
	std::int32_t value = list->getItemValue(0, index);
	if (value == -1)
		value = index;
	if (isAttrMode)
		if (CErrorChain* error = applyAttrModeResult(value, params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Adding the minimum reverses the subtraction in getElementValueIndex: item value 4 with
	// minimum 1 is written as 5 and reads back as 4. With isDisableValuesUpdate the parameter
	// stays as it is, yet the command below can still run.
	if (valuesParam != nullptr && !isDisableValuesUpdate)
		writePopupValue(elementIndex, value + roundHalfAway(valuesParam->getMinValue(0)), combine);
	if (isCallPopupResult)
		return ZEM_PASS_UP_OBJ(runCommand(CString("popup-result"), params), getFullName());
	return nullptr;
}

CErrorChain* CControlArray::applyAttrModeResult(std::int32_t value, CAttrMap& params)
{
	// In attribute mode all elements read this one attribute, so it must be set before
	// updateValues refreshes them.
	if (CErrorChain* error = setAttrInt(CString("object-value"), value, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateValues())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	params.findOrInsertCStr("object-value")->value.setInt(value);
	CDynListObject* list = valueList.get();
	setTextParam(params, "object-value-string", list != nullptr ? list->getItemText(0, value, 0) : CString());
	return ZEM_PASS_UP_OBJ(runCommand(CString("popup-result"), params), getFullName());
}

// valuesParam must not be null. Every write lies between the opening and the closing of one edit
// or group, so the chosen value and the duplicates cleared because of it form one step.
void CControlArray::writePopupValue(std::int32_t elementIndex, double value, bool combine)
{
	// Without an interface client the group has no step to gather into: the parameter's own
	// edit makes the one step instead.
	const bool grouped = combine && hasUndoGroup;
	if (grouped)
	{
		undoGroup.restart();
		undoGroup.addUIParam(valuesParam);
	}
	else
		valuesParam->beginEdit(false, -1, nullptr, false);
	valuesParam->setValue(elementIndex, -1, CUIParamValues(value));
	// Other elements that hold the chosen value drop to 0: if element 2 takes 5 while element 0
	// holds 5, element 0 becomes 0.
	if (isUniqueValuesOnly)
		for (std::int32_t k = 0; k < elements.count(); ++k)
			if (k != elementIndex && isSameValue(valuesParam->getValue(k, -1)[0], value))
				valuesParam->setValue(k, -1, CUIParamValues(0.0));
	if (grouped)
		undoGroup.commit(CString());
	else
		valuesParam->endEdit(false);
}

CErrorChain* CControlArray::onSetObjectValueByString(CAttrMap& params)
{
	CAttrValue* stringValue = params.findValueCStr("string");
	const CString text = stringValue != nullptr ? stringValue->getString() : CString();
	if (CErrorChain* error = bindValueList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList texts;
	if (!fetchValueTexts(0, texts))
		return nullptr;
	// The first item with equal text wins and its index is stored. Without a match the attribute
	// keeps its value, and the refresh at the end still runs.
	for (std::int32_t i = 0; i < texts.count(); ++i)
		if (texts[i]->equals(text))
		{
			if (CErrorChain* error = setAttrInt(CString("object-value"), i, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			break;
		}
	return ZEM_PASS_UP_OBJ(updateValues(), getFullName());
}

CErrorChain* CControlArray::onToggleDefaultValue(CAttrMap& params)
{
	const std::int32_t elementIndex = eventIntParam(params, "object-index", 0);
	// A negative index names no element and has no memory: nothing to toggle.
	if (valuesParam == nullptr || elementIndex < 0)
		return nullptr;
	const double current = valuesParam->getValue(elementIndex, -1)[0];
	CTreeMap<std::int32_t, double>& memory = toggleMemory[element];
	// The memory runs without gaps from element 0, defaults where nothing was toggled yet.
	for (std::int32_t k = memory.count(); k <= elementIndex; ++k)
		memory[k] = valuesParam->getDefValue(k, 0);
	const double defaultValue = valuesParam->getDefValue(elementIndex, 0);
	// With default 0 and current value 7, the first toggle remembers 7 and writes 0; the next
	// finds 0 equal to the default and writes 7 back. If nothing was remembered, the memory holds
	// the default and the value does not change.
	if (isSameValue(current, defaultValue))
		valuesParam->setValue(elementIndex, -1, CUIParamValues(memory[elementIndex]));
	else
	{
		memory[elementIndex] = current;
		valuesParam->setValue(elementIndex, -1, CUIParamValues(defaultValue));
	}
	return nullptr;
}

} // namespace zem
