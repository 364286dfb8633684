/*
 * Ties a parent object, the handler, to a value held in one of three places: a shared attribute,
 * this object's own simple attribute, or the elements of a parameter bridge, with precedence in
 * that order. Changes reach the handler through handleUIParam at once, or wait in deferredElements
 * until flushDeferredUpdates. checkActivity decides whether there is a value to work with and
 * tells the handler when that changes, so even a read can call the handler. beginEdit merely
 * records an undo request; the bridge's step opens at the first write that follows, and the
 * outermost endEdit closes it.
 */
#include "UI/CUIParam.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CSharedAttribute.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cstdint>

namespace zem {

ZEM_ERROR_SOURCE("UI/CUIParam");

namespace {

// Switch states written as words are kept as the numbers they stand for.
CString simpleNumberText(const CString& text)
{
	// getValue parses the stored text with a fallback of 0.0, so the word true has to become 1
	// here to read as switched on.
	if (text.equals("false"))
		return CString("0");
	if (text.equals("true"))
		return CString("1");
	return text;
}

} // namespace

CUIParam::CUIParam() = default;

CUIParam::~CUIParam() = default;

void CUIParam::logError(CErrorChain* error) const
{
	// The end of the line for errors in methods that return none, such as setValue: the chain is
	// logged and released here, so the caller must not use it again.
	if (error != nullptr)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
}

bool CUIParam::absoluteElement(std::int32_t elementOffset, std::int32_t& absolute) const
{
	// Summed in 64 bits so that a large offset cannot wrap. Element 5 with offset -7 gives -1 and
	// false; a sum above INT32_MAX is pinned there and also gives false. getValue and getNormValue
	// pass the pinned index on regardless, while writes stop at false.
	const std::int64_t sum = static_cast<std::int64_t>(element) + elementOffset;
	absolute = sum < 0 ? -1 : sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
	return sum >= 0 && sum <= INT32_MAX;
}

bool CUIParam::isBridgedActive()
{
	// checkActivity stands last, so it runs, and may call the handler, just when the bridge really
	// is the source of the value.
	return sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr && checkActivity();
}

double CUIParam::normalizeSimple(double value) const
{
	// With a range of 20 to 120, 45 gives 25 / 100 = 0.25 and 150 is held at 1. A range of zero
	// width gives 0 instead of a division by zero.
	const double range = simpleMax - simpleMin;
	return range != 0.0 ? std::clamp((value - simpleMin) / range, 0.0, 1.0) : 0.0;
}

// ---- Binding ----

CErrorChain* CUIParam::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isUpdateOnAnyGroup = getAttrBool("is-update-on-any-group");
	isSimpleAttr = getAttrBool("is-simple-attr");
	simpleMin = isSimpleAttr ? getAttrDouble("simple-min-value") : 0.0;
	simpleMax = isSimpleAttr ? getAttrDouble("simple-max-value") : 1.0;
	handler = dynamic_cast<CUIParamUpdateHandler*>(getParent());
	if (handler == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
	const CString sharedPath = getAttrString("shared-attribute");
	if (!sharedPath.isEmpty())
	{
		sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
		if (sharedAttribute == nullptr)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.", sharedPath);
		// Set without a report; notifyActivity tells the handler once it has registered this
		// parameter.
		isActive = true;
	}
	else
	{
		if (CErrorChain* error = findObjectByAttr(CString("bridge"), bridge, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		element = getAttrInt("element");
		// Provisional: for a bridge, notifyActivity works this out again from the element and the
		// description.
		isActive = bridge != nullptr;
		if (CErrorChain* error = bindGroupSelector())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Registered after the value source and the group are bound, so a handler that reads back
	// during the call finds both in place.
	if (CErrorChain* error = handler->performRegisterUIParam(this))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(notifyActivity(), getFullName());
}

CErrorChain* CUIParam::bindGroupSelector()
{
	const CString text = getAttrString("group-selector");
	bool isNumber = false;
	// A selector text that is a number, such as 3, fixes the group for good and nothing is
	// listened to. Other text is looked up as an object, and without one the group is 0.
	const std::int32_t fixed = text.toInt(0, &isNumber);
	if (isNumber)
	{
		group = fixed;
		return nullptr;
	}
	CParamGroupSelector* selector = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("group-selector"), selector, false))
		return ZEM_PASS_UP(error);
	groupSelector = selector;
	if (selector == nullptr)
	{
		group = 0;
		return nullptr;
	}
	// The index is taken now because the event reports later changes only; onGroupChange keeps it
	// current from here on.
	group = selector->getGroupIndex();
	listenObject(selector->getFullName(), CString("group-change"), CString("group-change"));
	return nullptr;
}

// The first report to the handler: a bridge is active once it holds a description; a simple
// value is not reported here (its first checkActivity activates it).
CErrorChain* CUIParam::notifyActivity()
{
	if (bridge != nullptr && sharedAttribute == nullptr)
	{
		// Assigned directly and always reported: checkActivity speaks up only on a difference, and
		// the handler needs a first state even when isActive already matches.
		isActive = element >= 0 && bridge->hasDescription();
		return ZEM_PASS_UP(isActive ? handler->handleUIParamActivate(this) : handler->handleUIParamDeactivate(this));
	}
	if (sharedAttribute != nullptr)
		return ZEM_PASS_UP(handler->handleUIParamActivate(this));
	return nullptr;
}

CErrorChain* CUIParam::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (bridge != nullptr)
	{
		// The name is kept because attrBridge must stop listening to this bridge even after the
		// attribute names another one.
		listenedBridge = bridge->getFullName();
		listenObject(listenedBridge, CString("param-change"), CString("param-change"));
	}
	// Offset 0 with count 0 names no elements and asks for a general refresh; deferElements treats
	// that pair the same way.
	if (handler != nullptr)
		if (CErrorChain* error = handler->handleUIParam(this, 0, 0))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("ui-param-ready"), false), getFullName());
}

bool CUIParam::checkActivity()
{
	const bool active =
		sharedAttribute != nullptr || isSimpleAttr || (bridge != nullptr && element >= 0 && bridge->hasDescription());
	// Only a transition is reported, so calling this before each access costs no repeated handler
	// calls.
	if (active == isActive)
		return active;
	// Stored before the handler is told: a handler that reads the value from inside the call sees
	// the new state and does not trigger the same report again.
	isActive = active;
	if (handler != nullptr)
		logError(active ? handler->handleUIParamActivate(this) : handler->handleUIParamDeactivate(this));
	// Read from the member, since the handler may have changed the state during the call.
	return isActive;
}

// ---- Handlers ----

CErrorChain* CUIParam::attrBridge(CAttrValue& /*value*/)
{
	if (getInitState() < 3)
		return nullptr;
	// The old bridge is let go before the new one is looked up, so its changes no longer arrive
	// whatever the lookup gives.
	if (!listenedBridge.isEmpty())
		unlistenObject(listenedBridge, CString("param-change"));
	listenedBridge = CString();
	CParamBridge* next = nullptr;
	CErrorChain* error = findObjectByAttr(CString("bridge"), next, false);
	// Replaced before the error is examined, so a failed lookup does not leave the previous bridge
	// in use.
	bridge = next;
	if (error != nullptr)
	{
		isActive = false;
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	isActive = bridge != nullptr && element >= 0 && bridge->hasDescription();
	if (handler == nullptr)
		return nullptr;
	// Reported even if the state is the same as before: going from one active bridge to another
	// still gives the handler a new parameter to set itself up for.
	if (CErrorChain* activity = isActive ? handler->handleUIParamActivate(this) : handler->handleUIParamDeactivate(this))
		return ZEM_PASS_UP_OBJ(activity, getFullName());
	if (CErrorChain* update = handler->handleUIParam(this, 0, 0))
		return ZEM_PASS_UP_OBJ(update, getFullName());
	if (bridge != nullptr)
	{
		listenedBridge = bridge->getFullName();
		listenObject(listenedBridge, CString("param-change"), CString("param-change"));
	}
	return nullptr;
}

CErrorChain* CUIParam::attrElement(CAttrValue& value)
{
	const std::int32_t next = value.getInt();
	// Setting the same element again must not cause a refresh.
	if (next == element)
		return nullptr;
	element = next;
	if (handler == nullptr)
		return nullptr;
	// A negative element makes the UI parameter inactive.
	checkActivity();
	return ZEM_PASS_UP_OBJ(handler->handleUIParam(this, 0, 0), getFullName());
}

CErrorChain* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
	valueText = simpleNumberText(value.getString());
	return ZEM_PASS_UP_OBJ(updateOrDefer(), getFullName());
}

CErrorChain* CUIParam::updateOrDefer()
{
	if (handler == nullptr)
		return nullptr;
	// While updates are held, the refresh is noted instead of delivered; flushDeferredUpdates
	// makes up for it.
	if (isDeferred)
	{
		deferElements(0, 0);
		return nullptr;
	}
	return ZEM_PASS_UP(handler->handleUIParam(this, 0, 0));
}

CErrorChain* CUIParam::onParamChange(CAttrMap& params)
{
	const std::int32_t changed = eventIntParam(params, "group", 0);
	const bool isSingleGroup = bridge != nullptr && bridge->isSingleGroup();
	// With group 2 bound, an event for group 1 is ignored, unless this parameter follows any group
	// or the bridge has a single group. An event without a group counts as group 0.
	if (changed != ALL_GROUPS && changed != group && !isUpdateOnAnyGroup && !isSingleGroup)
		return nullptr;
	// Comes before the update, so that a handler hears of its activation before it is asked to
	// show the new value.
	checkActivity();
	const bool isReplacing = eventBoolParam(params, "is-replacing");
	const std::int32_t offset = eventIntParam(params, "element-offset", 0);
	// A replaced list may have another length, so the range in the event is not enough; count 0
	// turns it into a general refresh.
	const std::int32_t count = isReplacing ? 0 : eventIntParam(params, "element-count", 0);
	if (isDeferred)
	{
		deferElements(offset, count);
		return nullptr;
	}
	if (handler == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(handler->handleUIParam(this, offset, count), getFullName());
}

CErrorChain* CUIParam::onGroupChange(CAttrMap& params)
{
	// A missing or unreadable index becomes -1 and is then treated like any other new group.
	std::int32_t index = -1;
	if (CAttrValue* value = params.findValueCStr("index"))
		index = value->getString().toInt(-1);
	if (index == group)
		return nullptr;
	group = index;
	checkActivity();
	return ZEM_PASS_UP_OBJ(updateOrDefer(), getFullName());
}

// ---- Reads ----

CUIParamValues CUIParam::getValue(std::int32_t elementOffset, std::int32_t requestedGroup)
{
	if (!checkActivity())
		return CUIParamValues();
	if (isBridgedActive())
	{
		std::int32_t absolute = 0;
		absoluteElement(elementOffset, absolute);
		return bridge->getValues(resolveGroup(requestedGroup), absolute);
	}
	// Shared and simple values both live as text, and text that is no number reads as 0. Offset
	// and group play no part here.
	return CUIParamValues(valueText.toDouble(nullptr, 0.0));
}

CUIParamValues CUIParam::getNormValue(std::int32_t elementOffset, std::int32_t requestedGroup)
{
	if (!checkActivity())
		return CUIParamValues();
	if (isBridgedActive())
	{
		std::int32_t absolute = 0;
		absoluteElement(elementOffset, absolute);
		return bridge->getNormValues(resolveGroup(requestedGroup), absolute);
	}
	const double value = valueText.toDouble(nullptr, 0.0);
	// A simple value is stored in its own range and must be scaled to 0..1. A shared value has no
	// range here and is returned as it stands.
	return CUIParamValues(isSimpleAttr && sharedAttribute == nullptr ? normalizeSimple(value) : value);
}

void CUIParam::getValueText(std::int32_t elementOffset, CString& text, std::int32_t textStyle, std::int32_t requestedGroup,
	std::int32_t valueIndex)
{
	// Cleared first, so an inactive parameter yields empty text and not what the caller had in the
	// string.
	text = CString();
	if (!checkActivity())
		return;
	if (!isBridgedActive())
	{
		text = valueText;
		return;
	}
	std::int32_t absolute = 0;
	absoluteElement(elementOffset, absolute);
	bridge->getValueText(resolveGroup(requestedGroup), absolute, valueIndex, text, textStyle < 0 ? 0 : textStyle);
}

double CUIParam::getDefValue(std::int32_t elementOffset, std::int32_t valueIndex)
{
	// Defaults come from the bridge alone. Activity is not checked, so this read does not call the
	// handler and an inactive bridge is still asked.
	if (sharedAttribute != nullptr || isSimpleAttr || bridge == nullptr)
		return 0.0;
	std::int32_t absolute = 0;
	absoluteElement(elementOffset, absolute);
	return bridge->getDefValue(absolute, valueIndex);
}

double CUIParam::getDefNormValue(std::int32_t elementOffset, std::int32_t valueIndex)
{
	if (sharedAttribute != nullptr || isSimpleAttr || bridge == nullptr)
		return 0.0;
	std::int32_t absolute = 0;
	absoluteElement(elementOffset, absolute);
	return bridge->getDefNormValue(absolute, valueIndex);
}

CString CUIParam::getDefValueText(std::int32_t elementOffset, std::int32_t valueIndex, std::int32_t textStyle)
{
	if (sharedAttribute != nullptr || isSimpleAttr || bridge == nullptr)
		return CString();
	std::int32_t absolute = 0;
	absoluteElement(elementOffset, absolute);
	return bridge->getDefValueText(absolute, valueIndex, textStyle < 0 ? 0 : textStyle);
}

std::int32_t CUIParam::getElementCount(std::int32_t requestedGroup)
{
	if (!checkActivity())
		return 0;
	// A shared or simple value counts as a single element, whatever the group.
	return isBridgedActive() ? bridge->getElementCount(resolveGroup(requestedGroup)) : 1;
}

std::int32_t CUIParam::getValueCount()
{
	if (!checkActivity())
		return 0;
	// The description needs no null test: a bridged parameter is active only while hasDescription
	// holds.
	return isBridgedActive() ? bridge->getDescription()->elementSize : 1;
}

double CUIParam::getMinValue(std::int32_t valueIndex)
{
	if (!checkActivity() || !isBridgedActive())
		return 0.0;
	const CAudioParamInfo* info = bridge->getDescription();
	// An index outside the description's list gives 0.0 instead of reading past its end.
	return valueIndex >= 0 && valueIndex < info->minValues.count() ? info->minValues[valueIndex] : 0.0;
}

double CUIParam::getMaxValue(std::int32_t valueIndex)
{
	if (!checkActivity())
		return 0.0;
	// A simple value bound to a shared attribute keeps its 0..1 range: a controller that limits
	// to the range must not pin it at 0.
	if (!isBridgedActive())
		return sharedAttribute == nullptr || isSimpleAttr ? 1.0 : 0.0;
	const CAudioParamInfo* info = bridge->getDescription();
	return valueIndex >= 0 && valueIndex < info->maxValues.count() ? info->maxValues[valueIndex] : 0.0;
}

const CBuffer<std::uint8_t>* CUIParam::getDataItem(std::int32_t elementOffset, std::int32_t valueIndex)
{
	if (!checkActivity() || !isBridgedActive())
		return nullptr;
	std::int32_t absolute = 0;
	// Both ends are checked because a pointer to a real item is returned; getValue leaves such
	// indexes to the bridge. The caller does not own the item.
	if (!absoluteElement(elementOffset, absolute) || absolute >= bridge->getElementCount(group))
		return nullptr;
	return &bridge->getDataItem(group, absolute, valueIndex);
}

double CUIParam::convertNormToDisplayValue(std::int32_t valueIndex, double value)
{
	if (sharedAttribute != nullptr || isSimpleAttr || bridge == nullptr)
		return 0.0;
	return bridge->convertNormToDisplayValue(valueIndex, value);
}

double CUIParam::convertDisplayValueToNorm(std::int32_t valueIndex, double value)
{
	if (sharedAttribute != nullptr || isSimpleAttr || bridge == nullptr)
		return 0.0;
	return bridge->convertDisplayValueToNorm(valueIndex, value);
}

// ---- Writes ----

bool CUIParam::beginWrite(std::int32_t elementOffset, bool isBridged, std::int32_t& absolute)
{
	absolute = 0;
	// Checked before the undo step opens, so a write to an impossible element neither opens a step
	// nor uses up the pending request. For shared and simple values absolute stays 0.
	if (isBridged && !absoluteElement(elementOffset, absolute))
		return false;
	// The step has to be open before the caller writes, or the change would fall outside it.
	openPendingEdit();
	return checkActivity();
}

void CUIParam::setValue(std::int32_t elementOffset, std::int32_t requestedGroup, CUIParamValues values)
{
	std::int32_t absolute = 0;
	// Worked out without checkActivity, which beginWrite calls later; this only picks the place to
	// write to.
	const bool isBridged = sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr;
	if (!beginWrite(elementOffset, isBridged, absolute))
		return;
	if (isBridged)
		bridge->setValues(resolveGroup(requestedGroup), absolute, values);
	else
		// A plain value: a simple UI parameter takes it through its range first.
		logError(setSimpleValue(isSimpleAttr && sharedAttribute == nullptr ? normalizeSimple(values[0]) : values[0]));
}

void CUIParam::setNormValue(std::int32_t elementOffset, std::int32_t requestedGroup, CUIParamValues values)
{
	std::int32_t absolute = 0;
	const bool isBridged = sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr;
	if (!beginWrite(elementOffset, isBridged, absolute))
		return;
	if (isBridged)
		bridge->setNormValues(resolveGroup(requestedGroup), absolute, values);
	else
		logError(setSimpleValue(values[0]));
}

void CUIParam::setValueList(std::int32_t firstOffset, std::int32_t count, const CUIParamValues* records, bool isReplacing,
	std::int32_t requestedGroup)
{
	std::int32_t absolute = 0;
	const bool isBridged = sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr;
	// A count of 0 is valid and needs no records: the bridge still gets the call, while a shared
	// or simple value is left alone.
	if (count < 0 || (count > 0 && records == nullptr) || (isBridged && !absoluteElement(firstOffset, absolute)))
		return;
	openPendingEdit();
	if (!checkActivity())
		return;
	if (isBridged)
		bridge->setValueList(resolveGroup(requestedGroup), absolute, count, records, isReplacing);
	else if (count > 0)
		logError(setSimpleValue(records[0][0]));
}

void CUIParam::setValueFromText(std::int32_t elementOffset, const CString& text, std::int32_t valueIndex)
{
	std::int32_t absolute = 0;
	const bool isBridged = sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr;
	if (isBridged && !absoluteElement(elementOffset, absolute))
		return;
	openPendingEdit();
	if (!checkActivity())
		return;
	// Text goes to the current group, as this method takes none. Without a bridge it is stored
	// directly and does not pass through the simple range.
	if (isBridged)
		bridge->setValueFromText(group, absolute, valueIndex, text);
	else
		logError(setSharedAttributeValue(text));
}

void CUIParam::setDataItem(std::int32_t elementOffset, std::int32_t valueIndex, CBuffer<std::uint8_t>& bytes)
{
	std::int32_t absolute = 0;
	const bool isBridged = sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr;
	// Byte items exist only behind a bridge, so for the other sources the call does nothing and
	// the pending edit stays pending.
	if (!isBridged || !absoluteElement(elementOffset, absolute))
		return;
	openPendingEdit();
	if (checkActivity())
		bridge->setDataItem(group, absolute, valueIndex, bytes);
}

void CUIParam::resetValue(std::int32_t elementOffset, bool doCreateUndo, bool useFirstElement, std::int32_t requestedGroup,
	std::int32_t undoId)
{
	// The pending edit is not opened here; the bridge receives the undo wishes as arguments
	// instead.
	if (isBridgedActive())
	{
		std::int32_t absolute = 0;
		if (absoluteElement(elementOffset, absolute))
			bridge->resetValue(resolveGroup(requestedGroup), absolute, undoId, doCreateUndo, useFirstElement);
		return;
	}
	double value = sharedAttribute != nullptr ? sharedAttribute->getAttrDouble("def-value") : getAttrDouble("simple-def-value");
	// setSimpleValue expects 0..1 for a simple value, so the default is scaled down first: in a
	// range of 0 to 200, a default of 50 goes in as 0.25 and is stored as 50 again.
	if (sharedAttribute == nullptr && isSimpleAttr)
		value = normalizeSimple(value);
	logError(setSimpleValue(value));
}

CErrorChain* CUIParam::setSimpleValue(double value)
{
	if (sharedAttribute == nullptr && !isSimpleAttr)
		return nullptr;
	double plain = value;
	// For a range of 0 to 10, 0.25 becomes 2.5, and 7 is first held at 1 and becomes 10. A shared
	// value skips this and is stored unscaled.
	if (sharedAttribute == nullptr)
		plain = simpleMin + (simpleMax - simpleMin) * std::clamp(value, 0.0, 1.0);
	// Rounded to four decimals by way of an integer: 2.5 turns into 25000 and is written with four
	// places.
	return ZEM_PASS_UP_OBJ(setSharedAttributeValue(CString::fromFixed(roundToInt64(plain * 10000.0), 4)), getFullName());
}

CErrorChain* CUIParam::setSharedAttributeValue(const CString& text)
{
	// The shared object takes the text. valueText is not touched in this branch;
	// attrSharedAttributeValue sets it when this object's attribute is given a value.
	if (sharedAttribute != nullptr)
		return ZEM_PASS_UP_OBJ(sharedAttribute->storeValue(text), getFullName());
	if (!isSimpleAttr)
		return nullptr;
	// The text may come from what the user typed: stored as it is, never read as a reference.
	if (CErrorChain* error = setAttrLiteral(CString("shared-attribute-value"), text, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Updated before the event goes out, so a listener that reads the parameter gets the new
	// value.
	valueText = simpleNumberText(text);
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("value-changed"), false), getFullName());
}

// ---- Undo steps ----

void CUIParam::beginEdit(bool isMergeable, std::int32_t mergeKey, const CArray<std::int32_t>* groups, bool isKeepStep)
{
	// Nested gestures join the outermost one: its settings count, and those of an inner begin are
	// ignored.
	if (editDepth == 0)
	{
		pendingEdit = true;
		pendingMergeable = isMergeable;
		pendingMergeKey = mergeKey;
		pendingKeepStep = isKeepStep;
		pendingGroups.clear();
		// The groups are copied because the step opens later, when the caller's array may be gone.
		if (groups != nullptr)
			for (std::int32_t g : *groups)
				pendingGroups.add(g);
	}
	++editDepth;
}

void CUIParam::endEdit(bool keepStepOpen)
{
	// An end without its begin would leave the depth below 0, and no later gesture would record.
	if (editDepth <= 0)
		return;
	// Two begins need two ends: the depth goes 2, 1, 0, and only the last one goes on to close the
	// step.
	if (--editDepth > 0)
		return;
	// The bridge's step is ended only if a write in this gesture opened it; a gesture without
	// writes has nothing to close. keepStepOpen leaves the step open on the bridge.
	if (stepOpened && !keepStepOpen && sharedAttribute == nullptr && !isSimpleAttr && bridge != nullptr && checkActivity())
		bridge->endUndo();
	stepOpened = false;
	// A gesture that changed nothing leaves no request behind for a later write outside a gesture.
	clearPendingEdit();
}

void CUIParam::openPendingEdit()
{
	if (!pendingEdit)
		return;
	if (isBridgedActive())
	{
		// pendingGroups is passed by address, so it may be cleared only after this call.
		bridge->beginChange(group, pendingMergeable, pendingMergeKey, &pendingGroups, pendingKeepStep);
		stepOpened = true;
	}
	// The request is used up even if there was no active bridge, so further writes in the same
	// gesture do not open a second step.
	clearPendingEdit();
}

void CUIParam::clearPendingEdit()
{
	pendingEdit = false;
	pendingMergeable = false;
	pendingKeepStep = false;
	pendingMergeKey = -1;
	pendingGroups.clear();
}

void CUIParam::copyToGroup(std::int32_t targetGroup)
{
	// In both copy directions the step is begun under the group that is overwritten, not the one
	// that is read.
	copyBetweenGroups(group, targetGroup, targetGroup);
}

void CUIParam::copyFromGroup(std::int32_t sourceGroup)
{
	copyBetweenGroups(sourceGroup, group, group);
}

void CUIParam::copyBetweenGroups(std::int32_t from, std::int32_t to, std::int32_t labelGroup)
{
	if (from == to || !isBridgedActive())
		return;
	// Opened directly and closed below, so the copy forms its own step, apart from any pending
	// edit, and cannot merge with another.
	bridge->beginChange(labelGroup, false, -1, nullptr, false);
	const std::int32_t count = bridge->getElementCount(from);
	CArray<CUIParamValues> records;
	records.setCount(count);
	// The source is read completely before the target is written, and the write then goes out as
	// one list instead of element by element.
	for (std::int32_t i = 0; i < count; ++i)
		records[i] = bridge->getNormValues(from, i);
	bridge->setValueList(to, 0, count, records.items(), true);
	bridge->endUndo();
}

// ---- Deferred updates ----

void CUIParam::deferElements(std::int32_t first, std::int32_t count)
{
	// Key -1 stands for a general refresh. It is used when no range is given, when the run is too
	// long to note singly, and when it would leave the range of an int32; the sum is taken in 64
	// bits so the test itself cannot overflow.
	if (count <= 0 || count > kMaxDeferredRun || first < 0 || static_cast<std::int64_t>(first) + count > INT32_MAX)
	{
		deferredElements[-1] = true;
		return;
	}
	// First 4 with count 3 marks 4, 5 and 6. Marking an element again changes nothing, so
	// overlapping changes are delivered once.
	for (std::int32_t i = 0; i < count; ++i)
		deferredElements[first + i] = true;
}

CErrorChain* CUIParam::flushDeferredUpdates()
{
	if (!isDeferred)
		return nullptr;
	// Cleared before delivery: a change raised by a handler then goes straight through instead of
	// adding to deferredElements while the loop below walks it.
	isDeferred = false;
	if (handler == nullptr || deferredElements.isEmpty())
		return nullptr;
	// Every held run is delivered even when one handler fails, and nothing stays held: a run left
	// over would show stale values until the next change, or reach the handler twice later.
	CErrorChain* firstError = nullptr;
	auto deliver = [&](std::int64_t first, std::int64_t count) {
		CErrorChain* error = handler->handleUIParam(this, static_cast<std::int32_t>(first), static_cast<std::int32_t>(count));
		if (error == nullptr)
			return;
		// The caller can be given a single chain, so the first one is kept and later ones are
		// logged and released here to avoid losing them.
		if (firstError == nullptr)
			firstError = error;
		else
			CErrorChain::logAndRelease(error);
	};
	// A general refresh covers the single elements, so they are not delivered as well.
	if (deferredElements.contains(-1))
		deliver(0, 0);
	else
	{
		// Joins neighbouring elements into runs, with runEnd one past the last. Keys 3, 4, 5 and 9
		// give one call for first 3, count 3 and one for first 9, count 1. This relies on the keys
		// coming in ascending order.
		std::int64_t runStart = -1;
		std::int64_t runEnd = -1;
		for (const auto& entry : deferredElements)
		{
			if (entry.key == runEnd)
			{
				++runEnd;
				continue;
			}
			if (runStart >= 0)
				deliver(runStart, runEnd - runStart);
			runStart = entry.key;
			runEnd = runStart + 1;
		}
		// The loop delivers a run when the next one starts, so the last run is still waiting here.
		if (runStart >= 0)
			deliver(runStart, runEnd - runStart);
	}
	deferredElements.clear();
	return ZEM_PASS_UP_OBJ(firstError, getFullName());
}

} // namespace zem
