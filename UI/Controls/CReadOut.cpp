/*
 * Turns a parameter element's value into the text view's "title" and an edited text back into a
 * parameter edit. init creates the binding children, which hand themselves over through
 * onRegisterUIParam; initChilds then applies the element, which needs that parameter in place.
 * From there parameter changes arrive at onUIParamChange and set the title, while
 * notifyTextChanged carries typed text the other way. Mouse events go to the value controller
 * first, if there is one, and then to the text view.
 */
#include "UI/Controls/CReadOut.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/UIParamBinding.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CReadOut");

namespace {

// An absent parameter counts as false.
bool readoutFlag(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr && found->getBool();
}

double readoutDouble(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr ? found->getDouble() : 0.0;
}

void putText(CAttrMap& attrs, const char* name, const CString& value)
{
	attrs.findOrInsertCStr(name)->value.setFromString(value);
}

} // namespace

CReadOut::~CReadOut() = default;

CErrorChain* CReadOut::init()
{
	if (CErrorChain* error = CTextView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// setElement ignores a number that is already set, so starting from -1 makes element 0,
	// applied in initChilds, count as a change and bring up the first text.
	element = -1;
	// Must be read before createBindings, which tests it to decide whether a binding is needed.
	hasSharedAttribute = !getAttrString("shared-attribute").isEmpty();
	dragDisabled = getAttrBool("is-ui-param-controller-drag-disabled");
	return ZEM_PASS_UP_OBJ(createBindings(), getFullName());
}

CErrorChain* CReadOut::createBindings()
{
	const CString& bridge = getAttrString("bridge");
	const CString& groupSelector = getAttrString("group-selector");
	const CString& paramTag = getAttrString("ui-param-tag");
	if (!bridge.isEmpty() || hasSharedAttribute)
	{
		CObject* created = nullptr;
		if (CErrorChain* error = createUIParamBinding(*this, created))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (getAttrBool("needs-ui-param-controller"))
		{
			CAttrMap controllerAttrs;
			controllerAttrs.findOrInsertCStr("is-vertical")->value.setBool(getAttrBool("is-vertical-controller"));
			// The controller finds the parameter by its full name, so the binding has to be
			// created before it.
			putText(controllerAttrs, "ui-param", created->getFullName());
			controllerAttrs.findOrInsertCStr("update-fps")->value.setDouble(getAttrDouble("update-fps"));
			CObject* made = nullptr;
			if (CErrorChain* error = createChild(made, getAttrString("ui-param-controller-tag"), CString("ui-param-controller"), false,
					&controllerAttrs))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			// An object of another class gives null here; drags and the wheel then skip the
			// controller.
			controller = dynamic_cast<CUIParamController*>(made);
		}
	}
	// Independent of the block above: a default parameter can exist without a value parameter.
	if (const CString& bridgeDef = getAttrString("bridge-def"); !bridgeDef.isEmpty())
	{
		CAttrMap attrs;
		putText(attrs, "bridge", bridgeDef);
		putText(attrs, "group-selector", groupSelector);
		CObject* created = nullptr;
		if (CErrorChain* error = createChild(created, paramTag, CString("ui-param-def"), false, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CReadOut::initChilds()
{
	if (CErrorChain* error = CTextView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setElement(getAttrInt("element")), getFullName());
}

void CReadOut::onRegisterUIParam(CUIParam* registering)
{
	// The short name of the child tells the two roles apart; any other name is ignored.
	const CString& name = registering->getShortName();
	if (name == CString("ui-param"))
		uiParam = registering;
	else if (name == CString("ui-param-def"))
		defaultParam = registering;
}

void CReadOut::onUIParamActivate(CUIParam* changed)
{
	// Only the value parameter's activity counts, not the default one's. The callback can't return
	// an error, so it is logged and released here.
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateDisabledState(), getFullName()));
}

void CReadOut::onUIParamDeactivate(CUIParam* changed)
{
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateDisabledState(), getFullName()));
}

CErrorChain* CReadOut::attrElement(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setElement(value.getInt()), getFullName());
}

CErrorChain* CReadOut::setElement(std::int32_t newElement)
{
	// Without a value parameter the new number is not even stored.
	if (uiParam == nullptr || newElement == element)
		return nullptr;
	// Stored first, because updateDisabledState and the text both read it.
	element = newElement;
	if (CErrorChain* error = updateDisabledState())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(onUIParamChange(uiParam, 0, 0), getFullName());
}

CErrorChain* CReadOut::updateDisabledState()
{
	// The view's own "is-disabled" holds: an inactive parameter or no element only add to it.
	// setDisabled comes back here once the state is applied, and then the view passes the
	// change on to the children.
	const bool inactive = uiParam != nullptr && !uiParam->checkActivity();
	// With an active parameter and "is-disabled" off, element 0 gives false and element -1 gives
	// true.
	const bool disabled = getAttrBool("is-disabled") || inactive || element < 0;
	if (disabled != isDisabled())
		return ZEM_PASS_UP_OBJ(setDisabled(disabled), getFullName());
	return ZEM_PASS_UP_OBJ(CView::updateDisabledState(), getFullName());
}

CString CReadOut::valueText(CUIParam* param) const
{
	CString result;
	// A null parameter or element -1 gives an empty text, so callers can pass either without a
	// check.
	if (param != nullptr && element != -1)
		param->getValueText(element, result);
	return result;
}

CString CReadOut::shownText()
{
	// With an empty value text, a "default-value" of "auto" wins over a default parameter showing
	// "440"; that one shows only if "default-value" is empty too.
	CString result = valueText(uiParam);
	if (result.isEmpty())
		result = getAttrString("default-value");
	if (result.isEmpty() && element != -1 && defaultParam != nullptr)
		result = valueText(defaultParam);
	return result;
}

CErrorChain* CReadOut::onUIParamChange(CUIParam* /*changed*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	// The default parameter's changes count too: its text shows while the value has none.
	text = shownText();
	return ZEM_PASS_UP_OBJ(setAttr(CString("title"), text, true), getFullName());
}

CString CReadOut::typedText()
{
	// Only the first paragraph counts; a view without paragraphs gives an empty text.
	if (wrapper == nullptr || wrapper->getParagraphCount() == 0)
		return CString();
	return wrapper->getParagraph(0).text;
}

CErrorChain* CReadOut::notifyTextChanged()
{
	// Taken before the title is set below, which puts the value's text back in place of the typed
	// one.
	CString typed = typedText();
	if (uiParam != nullptr)
	{
		const CString current = valueText(uiParam);
		// Clearing the box asks for the default: with "default-value" set to "0", an emptied box
		// is written as "0".
		if (typed.isEmpty())
			typed = getAttrString("default-value");
		const CString shown = defaultParam != nullptr && current.isEmpty() ? valueText(defaultParam) : current;
		if (CErrorChain* error = setAttr(CString("title"), shown, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The texts are compared, not the values: leaving "0.5" untouched makes no edit, but
		// typing "0.50" over it does.
		if (!typed.equals(current))
		{
			// The converter parses the text; the change notification then shows its own text.
			uiParam->beginEdit(false, -1, nullptr, false);
			uiParam->setValueFromText(element, typed);
			uiParam->endEdit(false);
		}
	}
	else if (!hasSharedAttribute)
	{
		// With neither a parameter nor a shared attribute, the typed text itself stays as the
		// title.
		if (CErrorChain* error = setAttr(CString("title"), typed, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(CTextView::notifyTextChanged(), getFullName());
}

bool CReadOut::isDragAllowed() const
{
	// Element -1 would make the controller drive every element.
	return controller != nullptr && !dragDisabled && element >= 0;
}

CErrorChain* CReadOut::onMousePress(CAttrMap& params)
{
	if (isDragAllowed())
		controller->startDrag(1, element, 1, nullptr, false, false);
	return ZEM_PASS_UP_OBJ(CTextView::onMousePress(params), getFullName());
}

CErrorChain* CReadOut::onMouseMove(CAttrMap& params)
{
	// No drag state is kept here: each allowed move is passed on, whether or not a press came
	// before it.
	if (isDragAllowed())
		controller->advanceDrag(readoutFlag(params, "is-shift"), false, true);
	return ZEM_PASS_UP_OBJ(CTextView::onMouseMove(params), getFullName());
}

CErrorChain* CReadOut::onMouseRelease(CAttrMap& params)
{
	if (isDragAllowed())
		controller->finishDrag();
	return ZEM_PASS_UP_OBJ(CTextView::onMouseRelease(params), getFullName());
}

CErrorChain* CReadOut::onMouseWheel(CAttrMap& params)
{
	// Checks the controller and the element directly instead of using isDragAllowed, so the wheel
	// keeps working when drags are disabled.
	if (controller != nullptr && element >= 0)
		controller->applyWheel(element, 1, readoutFlag(params, "is-shift"), readoutDouble(params, "delta"));
	return ZEM_PASS_UP_OBJ(CTextView::onMouseWheel(params), getFullName());
}

} // namespace zem
