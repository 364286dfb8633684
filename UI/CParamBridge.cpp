/*
 * Holds the editor's copy of a parameter and turns edits into commands for the interface client.
 * After attrParam starts listening, onParamInfo sets the description and the storage layout, and
 * onParamUpdate fills the storage; reads look there and fall back to default rows. Value writes
 * pass isWritable and meet in applyValuesFrom, which sends a block, echoes it through
 * onParamUpdate and delivers pending answers. These writes and resetValue share the open step in
 * undoId, so beginChange or setUndoId comes before the edits that belong together, and endUndo
 * after them.
 */
#include "UI/CParamBridge.h"

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CNumberRounding.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CParamBridge");

namespace {

// getDataItem returns a reference, so a missing item needs a buffer that outlives the call; the
// shared empty storage supplies it.
const CBuffer<std::uint8_t>& emptyItem()
{
	return CAudioParamStorage::emptyStorage().dataSet.getRaw(0);
}

} // namespace

CParamBridge::CParamBridge() = default;

CParamBridge::~CParamBridge()
{
	// The bridge owns the description that loadAudioParamInfo hands over through the pointer.
	zemDelete(description);
}

CErrorChain* CParamBridge::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	return nullptr;
}

CErrorChain* CParamBridge::deinit()
{
	// Both ids mean something only to this client, so they are given back before the binding is
	// reset. They are cleared even when the client is gone, so a second deinit sends nothing.
	if (CAudioInterfaceClient* client = interfaceClient.get())
	{
		if (listenerId != -1)
			client->unlistenParam(listenerId);
		if (undoId != -1)
			client->removeUndoData(undoId);
	}
	listenerId = -1;
	undoId = -1;
	interfaceClient.reset();
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

// ---- Listening ----

CErrorChain* CParamBridge::attrParam(CAttrValue& value)
{
	// The description and values go together with the old listener id, so nothing of the earlier
	// parameter can be read or written under the new one. An empty name stops here, with the
	// bridge listening to nothing.
	if (listenerId != -1)
	{
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
			client->unlistenParam(listenerId);
		listenerId = -1;
		dropDescription();
	}
	const CString name = value.getString();
	if (name.isEmpty())
		return nullptr;
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		listenerId = client->listenParam(name, this);
	return nullptr;
}

void CParamBridge::dropDescription()
{
	zemDelete(description);
	description = nullptr;
	storage.clear();
}

// Runs inside the client's dispatch, which reads on after it: nothing here may send or deliver.
CErrorChain* CParamBridge::onParamInfo(CInputStream& stream)
{
	std::int32_t hasDescription = 0;
	if (CErrorChain* error = stream.read(&hasDescription, sizeof(hasDescription)))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (hasDescription == 0)
	{
		dropDescription();
		return nullptr;
	}
	// A failed read drops the description and the storage together, so reads and writes fall back
	// to the answers for no description instead of using a partial one.
	if (CErrorChain* error = loadAudioParamInfo(description, stream))
	{
		dropDescription();
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Values of an earlier description do not belong to this one.
	storage.reset(description->elementSize, description->dataType, description->isSingleGroup, description->isSingleElement);
	return nullptr;
}

CErrorChain* CParamBridge::onParamUpdate(const CAudioParamValueBlock& block)
{
	// Reads step through the storage by the element size set in onParamInfo, so a block of another
	// layout, say 2 values per element against 1, must not get in. It is skipped without an error.
	if (description == nullptr || block.elementSize != description->elementSize || block.dataType != description->dataType
		|| block.isSingleGroup != description->isSingleGroup || block.isSingleElement != description->isSingleElement)
		return nullptr;
	// The values are stored before the event, so a "param-change" handler that reads the bridge
	// already sees them.
	storage.setValues(block);
	raiseParamChange(block.group, block.elementOffset, block.elementCount, block.isReplacing);
	return nullptr;
}

void CParamBridge::raiseParamChange(std::int32_t group, std::int32_t first, std::int32_t count, bool isReplacing)
{
	CAttrMap params;
	params.findOrInsertCStr("group")->value.setInt(group);
	params.findOrInsertCStr("element-offset")->value.setInt(first);
	params.findOrInsertCStr("element-count")->value.setInt(count);
	params.findOrInsertCStr("is-replacing")->value.setBool(isReplacing);
	// An error from a listener is logged and ends here; the values are already stored, and the
	// write that caused the event goes on.
	if (CErrorChain* error = raiseEventParams(CString("param-change"), params, false))
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
}

CErrorChain* CParamBridge::onReset(CAttrMap& params)
{
	if (description == nullptr)
		return nullptr;
	resetValue(eventIntParam(params, "group", 0), eventIntParam(params, "element", 0), eventIntParam(params, "undo-id", -1),
		eventBoolParam(params, "do-create-undo"), eventBoolParam(params, "use-first-element"));
	return nullptr;
}

// ---- Reads ----

bool CParamBridge::isSingleGroup() const
{
	return description != nullptr && description->isSingleGroup;
}

std::int32_t CParamBridge::effectiveGroup(std::int32_t group) const
{
	return isSingleGroup() ? 0 : group;
}

std::int32_t CParamBridge::valueCount() const
{
	if (description == nullptr)
		return 0;
	// A row may hold more values than a CUIParamValues can carry. Loops over such records run to
	// this count, loops over whole rows to elementSize.
	return description->elementSize < CUIParamValues::kMaxValues ? description->elementSize : CUIParamValues::kMaxValues;
}

const CAudioParamConverter* CParamBridge::converter(std::int32_t valueIndex) const
{
	// A converter that is not null also proves that the description exists and that valueIndex
	// lies within a row. The callers rely on this when they dereference description and index
	// row.values.
	if (description == nullptr || valueIndex < 0 || valueIndex >= description->elementSize
		|| valueIndex >= description->converters.count())
		return nullptr;
	return description->converters[valueIndex];
}

bool CParamBridge::isDiscrete(std::int32_t valueIndex) const
{
	const CAudioParamConverter* found = converter(valueIndex);
	return found != nullptr && found->isDiscrete();
}

CParamBridge::CRow CParamBridge::findRow(std::int32_t group, std::int32_t element) const
{
	if (description == nullptr)
		return CRow();
	const std::int32_t g = effectiveGroup(group);
	// With 3 values per element, element 2 starts at value 6; the product is taken in 64 bits. The
	// row travels with its item set, because item values are indexes into the set they came from.
	if (element >= 0 && element < storage.getGroupLength(g))
		return CRow{storage.getGroupValues(g) + static_cast<std::int64_t>(element) * storage.elementSize, &storage.dataSet};
	return findDefaultRow(element);
}

// The defaults the audio side sent, else (before its first values) those of the description.
CParamBridge::CRow CParamBridge::findDefaultRow(std::int32_t element) const
{
	if (description == nullptr)
		return CRow();
	const std::int32_t e = element < 0 ? 0 : element;
	// Each default row is paired with the set of its own storage; an index from one set would name
	// another item, or none, in the other.
	if (storage.getDefaultElementCount() > 0)
		return CRow{storage.defaultElementAt(e), &storage.dataSet};
	const CAudioParamStorage& defaults = description->defValues;
	return CRow{defaults.defaultElementAt(e), &defaults.dataSet};
}

std::int32_t CParamBridge::getElementCount(std::int32_t group) const
{
	return description != nullptr ? storage.getGroupLength(effectiveGroup(group)) : 0;
}

CUIParamValues CParamBridge::getValues(std::int32_t group, std::int32_t element) const
{
	CUIParamValues result;
	const CRow row = findRow(group, element);
	if (row.values != nullptr)
		for (std::int32_t i = 0; i < valueCount(); ++i)
			result[i] = row.values[i];
	return result;
}

CUIParamValues CParamBridge::getNormValues(std::int32_t group, std::int32_t element) const
{
	CUIParamValues result = getValues(group, element);
	for (std::int32_t i = 0; i < valueCount(); ++i)
		result[i] = convertValueToNorm(i, result[i]);
	return result;
}

double CParamBridge::getDefValue(std::int32_t element, std::int32_t valueIndex) const
{
	const CRow row = findDefaultRow(element);
	// The row is tested first: without a description it is null, so description is read only when
	// it exists.
	if (row.values == nullptr || valueIndex < 0 || valueIndex >= description->elementSize)
		return 0.0;
	return row.values[valueIndex];
}

double CParamBridge::getDefNormValue(std::int32_t element, std::int32_t valueIndex) const
{
	if (description == nullptr)
		return 0.5;
	return convertValueToNorm(valueIndex, getDefValue(element, valueIndex));
}

CString CParamBridge::getDefValueText(std::int32_t element, std::int32_t valueIndex, std::int32_t textStyle) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	const CRow row = findDefaultRow(element);
	if (cvt == nullptr || row.values == nullptr)
		return CString();
	return cvt->valueToText(*description, valueIndex, row.items, textStyle, row.values[valueIndex]);
}

void CParamBridge::getValueText(
	std::int32_t group, std::int32_t element, std::int32_t valueIndex, CString& text, std::int32_t textStyle) const
{
	text = CString();
	const CAudioParamConverter* cvt = converter(valueIndex);
	const CRow row = findRow(group, element);
	if (cvt != nullptr && row.values != nullptr)
		text = cvt->valueToText(*description, valueIndex, row.items, textStyle, row.values[valueIndex]);
}

CString CParamBridge::getNormValueText(std::int32_t valueIndex, std::int32_t textStyle, double normValue) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	if (cvt == nullptr)
		return CString();
	// There is no element to take a set from, so item values are looked up in the stored set.
	return cvt->valueToText(
		*description, valueIndex, &storage.dataSet, textStyle, cvt->normalizedToValue(*description, valueIndex, normValue));
}

CString CParamBridge::getPlainValueText(std::int32_t valueIndex, std::int32_t textStyle, double value) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	return cvt != nullptr ? cvt->valueToText(*description, valueIndex, &storage.dataSet, textStyle, value) : CString();
}

double CParamBridge::parseValueText(const CString& text, std::int32_t valueIndex) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	// The success flag is not asked for, so the caller cannot tell a text that is no value from a
	// real 0. setValueFromText does ask, because it must not write in that case.
	return cvt != nullptr ? cvt->textToValue(*description, valueIndex, text, nullptr) : 0.0;
}

double CParamBridge::convertNormToValue(std::int32_t valueIndex, double value) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	return cvt != nullptr ? cvt->normalizedToValue(*description, valueIndex, value) : 0.0;
}

double CParamBridge::convertValueToNorm(std::int32_t valueIndex, double value) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	return cvt != nullptr ? cvt->valueToNormalized(*description, valueIndex, value) : 0.0;
}

double CParamBridge::convertNormToDisplayValue(std::int32_t valueIndex, double value) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	return cvt != nullptr ? cvt->normalizedToDisplay(*description, valueIndex, value) : 0.0;
}

double CParamBridge::convertDisplayValueToNorm(std::int32_t valueIndex, double value) const
{
	const CAudioParamConverter* cvt = converter(valueIndex);
	return cvt != nullptr ? cvt->displayToNormalized(*description, valueIndex, value) : 0.0;
}

const CBuffer<std::uint8_t>& CParamBridge::getDataItem(std::int32_t group, std::int32_t element, std::int32_t valueIndex) const
{
	const CRow row = findRow(group, element);
	if (row.values == nullptr || valueIndex < 0 || valueIndex >= description->elementSize)
		return emptyItem();
	// An item value is an index kept as a double, hence the rounding before the lookup.
	return row.items->getRaw(roundToInt32(row.values[valueIndex]));
}

// ---- Writes ----

// What the audio side's reader takes: a group it can hold, elements within its bounds.
bool CParamBridge::isWritable(std::int32_t group, std::int32_t firstElement, std::int32_t count) const
{
	if (description == nullptr || group < 0 || group >= CAudioParamStorage::kMaxGroupCount || firstElement < 0 || count < 0)
		return false;
	// The sum is taken in 64 bits, as two large 32-bit numbers could overflow. The last bound
	// keeps the values up to end at 268435455 or fewer, so that their 8-byte doubles and the
	// 32-bit products in the write methods stay in range; with 4 values per element it alone
	// allows an end of up to 67108863. A count of 0 passes.
	const std::int64_t end = static_cast<std::int64_t>(firstElement) + count;
	return end <= CAudioParamStorage::kMaxElementCount && end * description->elementSize <= INT32_MAX / 8;
}

double CParamBridge::clampToRange(std::int32_t valueIndex, double value) const
{
	const double min = valueIndex < description->minValues.count() ? description->minValues[valueIndex] : 0.0;
	const double max = valueIndex < description->maxValues.count() ? description->maxValues[valueIndex] : 0.0;
	// The bounds may come in falling order: a minimum of 10 and a maximum of 0 still clamp to
	// 0..10. A bound the description does not list reads as 0.
	const double low = min <= max ? min : max;
	const double high = min <= max ? max : min;
	// NaN fails both comparisons below and would pass through unclamped, so it becomes the low end
	// here.
	if (std::isnan(value))
		return low;
	return value < low ? low : value > high ? high : value;
}

void CParamBridge::applyValues(std::int32_t group, std::int32_t firstElement, std::int32_t count, const double* values,
	bool isReplacing, bool echo)
{
	applyValuesFrom(group, firstElement, count, values, isReplacing, echo, &storage.dataSet);
}

void CParamBridge::applyValuesFrom(std::int32_t group, std::int32_t firstElement, std::int32_t count, const double* values,
	bool isReplacing, bool echo, const CAudioParamData* items)
{
	// Marks the edit for getIsChanged, whether or not a client is there to receive it; beginChange
	// clears the mark. From here on the description must exist and the group and elements must
	// have passed isWritable.
	isChanged = true;
	const std::int32_t size = description->elementSize;
	const bool holdsItems = description->dataType != kParamDataReal;
	// A write past the group's end starts at its end: the elements between take their defaults.
	const std::int32_t stored = storage.getGroupLength(group);
	const std::int32_t start = firstElement > stored ? stored : firstElement;
	// With 2 elements stored, a write of 1 element at 5 starts at 2 and carries 4: defaults for 2,
	// 3 and 4, then the new one.
	const std::int32_t total = firstElement + count - start;
	CBuffer<double> block;
	block.resize(total * size);
	// Item values index this message's own set, which carries only the items it names.
	CAudioParamData blockItems;
	double* target = block.data();
	for (std::int32_t e = start; e < firstElement; ++e)
	{
		const CRow row = findDefaultRow(e);
		for (std::int32_t i = 0; i < size; ++i, ++target)
		{
			const double value = row.values != nullptr ? row.values[i] : 0.0;
			*target = holdsItems ? blockItems.copyItem(*row.items, roundToInt32(value), description->dataType) : value;
		}
	}
	for (std::int64_t k = 0; k < static_cast<std::int64_t>(count) * size; ++k, ++target)
	{
		// k % size is the value's place within its element, which picks its bounds: with 3 values
		// per element, k = 4 is value 1 of the second element.
		const double value = clampToRange(static_cast<std::int32_t>(k % size), values[k]);
		*target = holdsItems ? blockItems.copyItem(*items, roundToInt32(value), description->dataType) : value;
	}
	CAudioParamValueBlock valueBlock;
	valueBlock.elementSize = size;
	valueBlock.dataType = description->dataType;
	valueBlock.isSingleGroup = description->isSingleGroup;
	valueBlock.isSingleElement = description->isSingleElement;
	valueBlock.group = group;
	valueBlock.elementOffset = start;
	valueBlock.elementCount = total;
	valueBlock.isReplacing = isReplacing;
	valueBlock.source = this;
	// The block points at the local buffer and item set, which end with this call, so a receiver
	// has to copy what it wants to keep.
	valueBlock.values = total > 0 ? block.data() : nullptr;
	valueBlock.dataSet = &blockItems;
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->changeParam(listenerId, valueBlock, undoId);
	// The echo comes before the pending answers, so an answer from the audio side is stored over
	// the echoed value and has the last word.
	if (echo)
		if (CErrorChain* error = onParamUpdate(valueBlock))
			CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
	processPendingMessages();
}

void CParamBridge::processPendingMessages()
{
	CAudioInterfaceClient* client = interfaceClient.get();
	CParamInterfaceClientConnector* connector = client != nullptr ? client->getConnector() : nullptr;
	if (connector == nullptr)
		return;
	// This method returns nothing, so a failed delivery is logged; the change itself has already
	// been sent.
	if (CErrorChain* error = connector->deliverPending())
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
}

void CParamBridge::setValues(std::int32_t group, std::int32_t element, const CUIParamValues& values)
{
	const std::int32_t g = effectiveGroup(group);
	if (!isWritable(g, element, 1))
		return;
	CBuffer<double> row;
	// A whole row is sent, so the current one is loaded first. Values beyond valueCount() then go
	// back as they were instead of turning into 0.
	fillRow(row, g, element);
	for (std::int32_t i = 0; i < valueCount(); ++i)
		row[i] = values[i];
	applyValues(g, element, 1, row.data(), false, true);
}

void CParamBridge::setNormValues(std::int32_t group, std::int32_t element, const CUIParamValues& normValues)
{
	const std::int32_t g = effectiveGroup(group);
	if (!isWritable(g, element, 1))
		return;
	CBuffer<double> row;
	fillRow(row, g, element);
	for (std::int32_t i = 0; i < valueCount(); ++i)
		row[i] = convertNormToValue(i, std::clamp(normValues[i], 0.0, 1.0));
	applyValues(g, element, 1, row.data(), false, true);
}

void CParamBridge::setValueList(
	std::int32_t group, std::int32_t firstElement, std::int32_t count, const CUIParamValues* normRecords, bool isReplacing)
{
	const std::int32_t g = effectiveGroup(group);
	// A count of 0 needs no records. It can still send something: with 2 elements stored and
	// firstElement 5, the defaults for 2, 3 and 4 go out.
	if (!isWritable(g, firstElement, count) || (count > 0 && normRecords == nullptr))
		return;
	const std::int32_t size = description->elementSize;
	CBuffer<double> values;
	values.resize(count * size);
	for (std::int32_t e = 0; e < count; ++e)
	{
		double* row = values.data() + static_cast<std::int64_t>(e) * size;
		// Values a record cannot carry keep what the element holds.
		const CRow current = findRow(g, firstElement + e);
		for (std::int32_t i = 0; i < size; ++i)
			row[i] = i < CUIParamValues::kMaxValues ? convertNormToValue(i, std::clamp(normRecords[e][i], 0.0, 1.0))
				: current.values != nullptr			? current.values[i]
													: 0.0;
	}
	applyValues(g, firstElement, count, values.data(), isReplacing, true);
}

void CParamBridge::setValueFromText(std::int32_t group, std::int32_t element, std::int32_t valueIndex, const CString& text)
{
	const std::int32_t g = effectiveGroup(group);
	const CAudioParamConverter* cvt = converter(valueIndex);
	if (!isWritable(g, element, 1) || cvt == nullptr)
		return;
	if (description->dataType == kParamDataString)
	{
		CAudioParamData items;
		const double index = items.addString(text);
		applyValuesFrom(g, element, 1, &index, false, true, &items);
		return;
	}
	// Past the string case only real parameters accept a text, so a raw parameter keeps its item.
	if (description->dataType != kParamDataReal)
		return;
	// The returned number alone cannot show a failure, since 0 may be a valid value; the flag
	// decides whether anything is written.
	bool ok = false;
	const double value = cvt->textToValue(*description, valueIndex, text, &ok);
	if (!ok)
		return;
	CBuffer<double> row;
	fillRow(row, g, element);
	row[valueIndex] = value;
	applyValues(g, element, 1, row.data(), false, true);
}

void CParamBridge::setDataItem(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CBuffer<std::uint8_t>& bytes)
{
	const std::int32_t g = effectiveGroup(group);
	// The checks come before takeRaw, so a refused call leaves the caller's buffer as it was.
	if (!isWritable(g, element, 1) || description->dataType != kParamDataRaw || valueIndex != 0)
		return;
	CAudioParamData items;
	const double index = items.takeRaw(bytes);
	applyValuesFrom(g, element, 1, &index, false, true, &items);
}

// The element's current row: the values a write leaves as they are.
void CParamBridge::fillRow(CBuffer<double>& row, std::int32_t group, std::int32_t element) const
{
	const std::int32_t size = description->elementSize;
	row.resize(size);
	// An element that is not stored yet starts from its default row, so setting one of its values
	// leaves the others at their defaults.
	const CRow current = findRow(group, element);
	for (std::int32_t i = 0; i < size; ++i)
		row[i] = current.values != nullptr ? current.values[i] : 0.0;
}

void CParamBridge::resetValue(std::int32_t group, std::int32_t element, std::int32_t givenUndoId, bool doCreateUndo, bool useFirstElement)
{
	if (description == nullptr)
		return;
	// -1 has to pass through untouched, because effectiveGroup would turn it into group 0 for a
	// single-group parameter.
	const std::int32_t target = group == -1 ? -1 : effectiveGroup(group);
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr)
		return;
	// A given step is used as it is. Without one and without doCreateUndo the reset goes out with
	// -1, even while this bridge has a step open.
	if (givenUndoId != -1 || !doCreateUndo)
	{
		client->resetParam(listenerId, target, element, givenUndoId, useFirstElement);
		return;
	}
	// With step 7 open, the reset joins it and the step stays open for endUndo. With none open, a
	// step is created for this reset alone, and undoId stays -1.
	std::int32_t step = undoId;
	const bool isCreated = step == -1;
	if (isCreated)
		step = client->createUndoData(makeUndoLabel(" reset", target, nullptr), false, -1);
	else
		isChanged = true;
	// A step created above is submitted only after the reset has been sent into it. The stored
	// copy is not changed here.
	client->resetParam(listenerId, target, element, step, useFirstElement);
	if (isCreated)
		client->submitUndoData(step, CString());
}

void CParamBridge::copyGroup(std::int32_t sourceGroup, std::int32_t targetGroup, std::int32_t givenUndoId)
{
	if (description == nullptr || description->isSingleGroup)
		return;
	// Single-group parameters have returned already, so both group numbers are used as given. An
	// empty source group yields a block without values.
	const std::int32_t count = storage.getGroupLength(sourceGroup);
	if (!isWritable(targetGroup, 0, count))
		return;
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.group = targetGroup;
	block.elementOffset = 0;
	block.elementCount = count;
	block.isReplacing = true;
	block.source = this;
	// The block points straight into the storage and its item set, so nothing is copied or clamped
	// here. The change goes into the given step, not the open one, and isChanged keeps its state.
	block.values = count > 0 ? storage.getGroupValues(sourceGroup) : nullptr;
	block.dataSet = &storage.dataSet;
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->changeParam(listenerId, block, givenUndoId);
}

// ---- Undo steps ----

CString CParamBridge::makeUndoLabel(const char* action, std::int32_t group, const CArray<std::int32_t>* groups)
{
	if (description == nullptr)
		return CString();
	CString label = description->visualName;
	label += action;
	const bool hasList = groups != nullptr && groups->count() > 0;
	// A list that is null or empty falls back to the single group; when that is negative too, the
	// label carries no group names.
	if (description->isSingleGroup || (!hasList && group < 0))
		return label;
	CAudioInterfaceClient* client = interfaceClient.get();
	// Without a client the groups are numbered from 1: visual name "Gain", action " change" and
	// groups 0 and 2 give "Gain change (1, 3)". The action brings its own leading space.
	auto nameOf = [client](std::int32_t g) { return client != nullptr ? client->getGroupName(g) : CString::fromInt(g + 1); };
	label += " (";
	if (hasList)
		for (std::int32_t i = 0; i < groups->count(); ++i)
		{
			if (i > 0)
				label += ", ";
			label += nameOf((*groups)[i]);
		}
	else
		label += nameOf(group);
	label += ")";
	return label;
}

void CParamBridge::beginChange(
	std::int32_t group, bool isMergeable, std::int32_t mergeKey, const CArray<std::int32_t>* groups, bool isKeepStep)
{
	if (description == nullptr)
		return;
	// Keeping the step leaves undoId alone and only clears isChanged, so getIsChanged then tells
	// whether anything was written since this call.
	if (!isKeepStep)
	{
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		{
			// The open step is removed before its id is overwritten, as afterwards nothing here
			// could submit or remove it.
			if (undoId != -1)
				client->removeUndoData(undoId);
			undoId = client->createUndoData(makeUndoLabel(" change", group, groups), isMergeable, mergeKey);
		}
	}
	isChanged = false;
}

void CParamBridge::endUndo()
{
	if (undoId == -1)
		return;
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->submitUndoData(undoId, CString());
	// The id is cleared even when the client is gone, so later writes do not name a finished step.
	undoId = -1;
}

void CParamBridge::setUndoId(std::int32_t id)
{
	// Joining the step already in use must stop here: going on would remove that very step and
	// clear isChanged.
	if (id == undoId)
		return;
	// Detaching leaves the step to whoever opened it. It comes before the description check, so it
	// works after the parameter has been dropped.
	if (id == -1)
	{
		undoId = -1;
		return;
	}
	if (description == nullptr)
		return;
	// An open step of another id is removed before the new one takes its place, so each bridge
	// holds one step at most.
	if (undoId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
			client->removeUndoData(undoId);
	undoId = id;
	isChanged = false;
}

} // namespace zem
