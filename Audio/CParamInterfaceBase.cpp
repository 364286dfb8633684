/*
 * Runs the editors' parameter and undo commands and turns parameter changes back into messages. A
 * handler reads its arguments through the shared reader, takes the undo mutex where it looks up a
 * listener or an open step by id, and then locks the parameter. Changes come back through
 * CParamListener, which sends at once, or on the audio thread only marks rows that
 * runPendingUpdates sends later. An undo step stays in m_openSteps from its creation until it is
 * submitted to the history or removed. Handlers rely on init having found the collector.
 */
#include "Audio/CParamInterfaceBase.h"

#include "Audio/CAudioGroupSplit.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Audio/CAudioThread.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CUpdateListener.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceMessage.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CParamInterfaceBase");

namespace {

// A whole row of a storage (ALL_GROUPS: the common row) as a replacing block.
CAudioParamValueBlock rowOf(const CAudioParamStorage& storage, std::int32_t group)
{
	// The block borrows the storage's own memory rather than copying it, so it holds good only
	// while the parameter stays locked.
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.group = group;
	block.elementOffset = 0;
	block.isReplacing = true;
	block.dataSet = &storage.dataSet;
	if (group == ALL_GROUPS)
	{
		block.elementCount = storage.getDefaultElementCount();
		block.values = storage.defaultElements.data();
	}
	else
	{
		block.elementCount = storage.getGroupLength(group);
		block.values = storage.getGroupValues(group);
	}
	// An empty row carries a null pointer, so no reader of the block sees an address with nothing
	// behind it.
	if (block.elementCount == 0)
		block.values = nullptr;
	return block;
}

// A touched element's key: element and group each keep their full 32 bits (the common row's
// group 9999 included).
std::int64_t gestureKey(std::int32_t group, std::int32_t element)
{
	// Element in the high half, group in the low: group 3, element 2 gives 2 * 2^32 + 3 =
	// 8589934595. The group passes through an unsigned 32-bit type because a negative one would
	// otherwise sign-extend over the element. endEdits takes the key apart again, so both must
	// change together.
	return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(element)) << 32
		| static_cast<std::uint32_t>(group));
}

// The bit of a group in a listener's mark; the common row has its own.
constexpr std::uint32_t kCommonRowMark = 1u << 31;
std::uint32_t markOf(std::int32_t group)
{
	// The modulo keeps groups on bits 0 to 30, clear of the common row's bit 31. Groups 31 apart
	// share a bit: 2 and 33 both give bit 2, and a mark for either sends both rows. That costs an
	// extra message but loses no change.
	return group == ALL_GROUPS ? kCommonRowMark : 1u << (static_cast<std::uint32_t>(group) % 31u);
}

} // namespace

void CParamInterfaceBase::CParamListener::onUpdate(const CUpdateInfo* info)
{
	// The cast is unchecked: it holds because this listener is attached only to a parameter, in
	// onListenParam.
	const CAudioParamValueBlock* block = static_cast<const CAudioParamUpdateInfo*>(info)->block;
	if (block == nullptr)
		return;
	if (CAudioThread::isCurrent())
	{
		// The mark goes in before the flag, and the flag's release store pairs with the exchange
		// in runPendingUpdates: whoever sees the flag also sees the mark. No message is built
		// here, as that would allocate on the audio thread.
		marked.fetch_or(markOf(block->group), std::memory_order_relaxed);
		owner->m_hasMarkedListeners.store(true, std::memory_order_release);
		return;
	}
	// The default elements travel with the parameter's info in "update-param-info"; a group's row
	// goes alone as "update-param".
	if (block->group == ALL_GROUPS)
		owner->sendParamInfo(id, param->info, block);
	else
		owner->sendParamUpdate(id, *block);
}

void CParamInterfaceBase::CParamListener::sendMarked()
{
	// Taken and cleared in one step, so a mark set while the rows below are being sent stays for
	// the next pass.
	const std::uint32_t rows = marked.exchange(0, std::memory_order_acquire);
	if (rows == 0)
		return;
	// Held until the last row is sent, since rowOf points straight into currentValues.
	CAudioParamLock lock(param, nullptr);
	if (param->info == nullptr)
		return;
	const CAudioParamStorage& storage = param->currentValues;
	if ((rows & kCommonRowMark) != 0)
	{
		const CAudioParamValueBlock common = rowOf(storage, ALL_GROUPS);
		owner->sendParamInfo(id, param->info, &common);
	}
	// Walks the groups that exist now, not those that existed when marked, and sends whole rows:
	// several changes to one group between two passes become one message with the latest values.
	for (std::int32_t g = 0; g < storage.groupCount; ++g)
		if ((rows & markOf(g)) != 0)
			owner->sendParamUpdate(id, rowOf(storage, g));
}

CParamInterfaceBase::CParamInterfaceBase() = default;

CParamInterfaceBase::~CParamInterfaceBase()
{
	// Deleting a listener also detaches it from its notifier. Submitted steps have already left
	// m_openSteps, so only those still open are deleted here.
	for (auto& entry : m_registryListeners)
		zemDelete(entry.value);
	for (auto& entry : m_paramListeners)
		zemDelete(entry.value);
	for (auto& entry : m_openSteps)
		zemDelete(entry.value);
}

CErrorChain* CParamInterfaceBase::init()
{
	if (CErrorChain* error = CAudioParamUndo::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectByAttr(CString("base-connector"), m_connector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAudioParamCollector* collector = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("param-collector"), collector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	setCollector(collector);
	// Bound last: once the connector knows this object commands can arrive, and the handlers use
	// m_collector without testing it.
	m_connector->setBase(this);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::deinit()
{
	// Only detaches: the listeners stay in their maps until the destructor. This comes before the
	// connector is let go, so no listener is still reporting when m_connector turns null.
	detachListeners();
	// Null when init failed before it found the connector.
	if (m_connector != nullptr)
		m_connector->setBase(nullptr);
	m_connector = nullptr;
	return ZEM_PASS_UP_OBJ(CAudioParamUndo::deinit(), getFullName());
}

void CParamInterfaceBase::detachListeners()
{
	for (auto& entry : m_paramListeners)
		entry.value->setNotifier(nullptr);
	for (auto& entry : m_registryListeners)
		entry.value->setNotifier(nullptr);
}

CMemoryReader& CParamInterfaceBase::pointReaderAt(const std::uint8_t* data, std::int32_t size)
{
	// One reader serves every command. Each read goes on where the last one stopped, so a handler
	// must read its arguments in the order the client wrote them.
	m_reader = CMemoryReader(data, size);
	return m_reader;
}

void CParamInterfaceBase::onUndoHistoryChanged()
{
	sendUndoHistory(-1);
}

void CParamInterfaceBase::onBeginParamEdit(CAudioParam* /*param*/, std::int32_t /*group*/, std::int32_t /*element*/) {}

void CParamInterfaceBase::onEndParamEdit(CAudioParam* /*param*/, std::int32_t /*group*/, std::int32_t /*element*/) {}

// Sending

void CParamInterfaceBase::sendMessage(std::int32_t clientId, CParamInterfaceMessage& message)
{
	// The case before init and after deinit: the message is dropped without an error.
	if (m_connector == nullptr)
		return;
	CBuffer<std::uint8_t> bytes;
	message.takeData(bytes);
	m_connector->sendClientData(clientId, bytes);
}

void CParamInterfaceBase::sendUndoHistory(std::int32_t clientId)
{
	CStringList labels;
	std::int32_t position = 0;
	getHistory(labels, position);
	CParamInterfaceMessage message("update-undo-history");
	// The order is the message's format: position, label count, then that many labels.
	message.writeInt(position);
	message.writeInt(labels.count());
	for (int i = 0; i < labels.count(); ++i)
		message.writeString(*labels[i]);
	sendMessage(clientId, message);
}

void CParamInterfaceBase::sendParamInfo(std::uint32_t listenerId, const CAudioParamInfo* info, const CAudioParamValueBlock* block)
{
	CParamInterfaceMessage message("update-param-info");
	message.writeUInt(listenerId);
	// Each flag tells the client whether the optional part follows. A parameter without info is
	// reported as the id and two false flags.
	message.writeFlag(info != nullptr);
	if (info != nullptr)
		CParamInterfaceMessage::check(ZEM_PASS_UP(info->save(message.stream())));
	message.writeFlag(block != nullptr);
	if (block != nullptr)
		CParamInterfaceMessage::check(ZEM_PASS_UP(writeParamValues(*block, message.stream())));
	sendMessage(clientOf(listenerId), message);
}

void CParamInterfaceBase::sendParamUpdate(std::uint32_t listenerId, const CAudioParamValueBlock& block)
{
	CParamInterfaceMessage message("update-param");
	message.writeUInt(listenerId);
	CParamInterfaceMessage::check(ZEM_PASS_UP(writeParamValues(block, message.stream())));
	// The client is the upper 16 bits of the listener id: 131077 is 2 * 65536 + 5, so it goes to
	// client 2.
	sendMessage(clientOf(listenerId), message);
}

void CParamInterfaceBase::sendParamState(std::uint32_t listenerId, const CAudioParam& param, bool withGroups)
{
	if (param.info == nullptr)
	{
		sendParamInfo(listenerId, nullptr, nullptr);
		return;
	}
	const CAudioParamStorage& storage = param.currentValues;
	// The info and common row go out before any group row, and the groups follow in ascending
	// order.
	const CAudioParamValueBlock common = rowOf(storage, ALL_GROUPS);
	sendParamInfo(listenerId, param.info, &common);
	if (!withGroups)
		return;
	for (std::int32_t g = 0; g < storage.groupCount; ++g)
		sendParamUpdate(listenerId, rowOf(storage, g));
}

void CParamInterfaceBase::sendRegistryUpdate(std::uint32_t listenerId, CAudioParamRegistry* registry, bool fromFactory)
{
	if (registry == nullptr || (fromFactory && !registry->isMaster()))
		return;
	CStringList names;
	std::int32_t current = -1;
	registry->getPresetNames(fromFactory, names, current);
	CParamInterfaceMessage message("update-registry");
	message.writeUInt(listenerId);
	// Tells the two lists apart, as a listener of the master registry gets both under the same id.
	message.writeUInt(fromFactory ? 1 : 0);
	message.writeString(registry->getId());
	message.writeInt(current);
	message.writeInt(names.count());
	for (int i = 0; i < names.count(); ++i)
		message.writeString(*names[i]);
	sendMessage(clientOf(listenerId), message);
}

void CParamInterfaceBase::runPendingUpdates()
{
	// The flag is cleared before the marks are taken. Cleared after the walk, it could wipe out
	// the flag of a mark set meanwhile, and that row would wait for the next change on the audio
	// thread.
	if (!m_hasMarkedListeners.exchange(false, std::memory_order_acq_rel))
		return;
	for (auto& entry : m_paramListeners)
		entry.value->sendMarked();
}

// Undo steps

CErrorChain* CParamInterfaceBase::onCreateUndoData()
{
	std::uint32_t undoId = 0;
	CString label;
	std::int32_t isReplacing = 0;
	std::int32_t mergeId = 0;
	if (CErrorChain* error = readArgs(undoId, label, isReplacing, mergeId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	auto* step = zemNew<CAudioParamUndoData>();
	step->label = label;
	step->isMergeable = isReplacing != 0;
	step->mergeKey = mergeId;
	// A reference into the map: a new id starts with a null slot, and a reused id has its step
	// replaced in place.
	CAudioParamUndoData*& slot = m_openSteps[static_cast<std::int32_t>(undoId)];
	// A step left open under the same id is dropped as it is: its gestures stay with the host.
	zemDelete(slot);
	slot = step;
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onRemoveUndoData()
{
	std::uint32_t undoId = 0;
	if (CErrorChain* error = readArgs(undoId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	auto* node = m_openSteps.find(static_cast<std::int32_t>(undoId));
	if (node == nullptr)
		return nullptr;
	CAudioParamUndoData* step = node->value;
	m_openSteps.erase(node);
	// The gestures are recorded inside the step, so they are ended before it is deleted. Values
	// the step's changes wrote stay as they are; removing it only forgets the record.
	endEdits(*step);
	zemDelete(step);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onSubmitUndoData()
{
	std::uint32_t undoId = 0;
	CString label;
	if (CErrorChain* error = readArgs(undoId, label))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	auto* node = m_openSteps.find(static_cast<std::int32_t>(undoId));
	if (node == nullptr)
		return nullptr;
	CAudioParamUndoData* step = node->value;
	// Erased before addEntry takes the step over, so the map no longer holds a pointer it would
	// delete again in the destructor.
	m_openSteps.erase(node);
	endEdits(*step);
	// An empty label keeps the one given when the step was created.
	if (!label.isEmpty())
		step->label = label;
	addEntry(step);
	return nullptr;
}

void CParamInterfaceBase::endEdits(CAudioParamUndoData& step)
{
	for (auto& change : step.changes)
	{
		// Undoes gestureKey: 8589934595 gives group 3 from the low half and element 2 from the
		// high half.
		for (auto& gesture : change.value.gestures)
			onEndParamEdit(gesture.value, static_cast<std::int32_t>(static_cast<std::uint32_t>(gesture.key)),
				static_cast<std::int32_t>(gesture.key >> 32));
		// A second call on the same step then ends nothing twice, and a submitted step keeps no
		// gesture entries.
		change.value.gestures.clear();
	}
}

void CParamInterfaceBase::beginEdits(CAudioParamUndoData& step, CAudioParam* param, const CAudioParamValueBlock& block)
{
	auto& gestures = step.changes[param->getName()].gestures;
	for (std::int32_t i = 0; i < block.elementCount; ++i)
	{
		// Offset 4 with three elements touches elements 4, 5 and 6.
		const std::int32_t element = block.elementOffset + i;
		auto* node = gestures.findOrInsert(gestureKey(block.group, element));
		// A set value means the step has already begun this element. Fifty changes of one knob
		// within a step begin one edit, matched by the single end in endEdits.
		if (node->value != nullptr)
			continue;
		node->value = param;
		onBeginParamEdit(param, block.group, element);
	}
}

CErrorChain* CParamInterfaceBase::onRequestUndoHistory()
{
	std::uint32_t clientId = 0;
	if (CErrorChain* error = readArgs(clientId))
		return ZEM_PASS_UP(error);
	sendUndoHistory(static_cast<std::int32_t>(clientId));
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onSetUndoHistoryPos()
{
	std::int32_t position = 0;
	if (CErrorChain* error = readArgs(position))
		return ZEM_PASS_UP(error);
	setPosition(position, true);
	return nullptr;
}

// Parameters

CErrorChain* CParamInterfaceBase::onListenParam()
{
	CString name;
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(name, listenerId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	auto* node = m_paramListeners.findOrInsert(static_cast<std::int32_t>(listenerId));
	// Listening again under a used id changes nothing: the first parameter stays and no state is
	// sent again.
	if (node->value != nullptr)
		return nullptr;
	CAudioParam* param = m_collector->getParam(name);
	node->value = zemNew<CParamListener>(this, param, listenerId);
	// Attached inside the lock, so every report follows the initial state.
	CAudioParamLock lock(param, nullptr);
	node->value->setNotifier(m_collector, param);
	sendParamState(listenerId, *param, true);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onUnlistenParam()
{
	std::uint32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	removeListener(m_paramListeners, listenerId);
	return nullptr;
}

CErrorChain* CParamInterfaceBase::onChangeParam()
{
	std::uint32_t listenerId = 0;
	std::uint32_t undoId = 0;
	if (CErrorChain* error = readArgs(listenerId, undoId))
		return ZEM_PASS_UP(error);
	CAudioParamValueBuffer values;
	CAudioParamValueBlock block;
	if (CErrorChain* error = readParamValues(values, m_reader, block, this))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	CParamListener* const* listener = m_paramListeners.findValue(static_cast<std::int32_t>(listenerId));
	if (listener == nullptr)
		return nullptr;
	// Stays null when no step is open under the id; the change is then applied without an undo
	// record or host gestures.
	CAudioParamUndoData* step = nullptr;
	if (CAudioParamUndoData* const* open = m_openSteps.findValue(static_cast<std::int32_t>(undoId)))
		step = *open;
	CAudioParam* param = (*listener)->param;
	// A user's routing edit (it comes with an undo step; a host's state does not) that gives a
	// group its first channel starts that group with the settings the channel had.
	const CString routingPrefix = step != nullptr ? CAudioGroupSplit::routingPrefixOf(param->getName()) : CString();
	// Made before applyChange and run after it. The order matters: once the change is written, the
	// parameter no longer holds the earlier routing.
	CAudioGroupSplit split(routingPrefix.isEmpty() ? nullptr : m_collector, routingPrefix);
	applyChange(param, block, step);
	split.copyIntoNewGroups(step);
	return nullptr;
}

void CParamInterfaceBase::applyChange(CAudioParam* param, const CAudioParamValueBlock& block, CAudioParamUndoData* step)
{
	CAudioParamLock lock(param, nullptr);
	const CAudioParamInfo* info = param->info;
	// The values can only be read in the parameter's own format, so a block that differs in any of
	// these four is dropped without an error.
	if (info == nullptr || info->elementSize != block.elementSize || info->dataType != block.dataType
		|| info->isSingleGroup != block.isSingleGroup || info->isSingleElement != block.isSingleElement)
		return;
	if (block.group != ALL_GROUPS || info->isSingleGroup)
	{
		applyGroupChange(param, block, step, lock);
		return;
	}
	// The user's change of every group is a change of each group in use: so it is recorded,
	// undone, saved and told to the host group by group. (Written as the common row it would
	// live only in the default elements, which no undo step or saved state holds.)
	const std::int32_t groups = std::max(param->currentValues.groupCount, getGroupCountInUse());
	// With one stored group and three in use, groups 0, 1 and 2 are written; with four stored and
	// one in use, all four are. The lock is held throughout, so other holders of the lock see
	// either none or all of them.
	for (std::int32_t g = 0; g < groups; ++g)
	{
		// Only the group differs: each copy points to the same values.
		CAudioParamValueBlock one = block;
		one.group = g;
		applyGroupChange(param, one, step, lock);
	}
}

void CParamInterfaceBase::applyGroupChange(
	CAudioParam* param, const CAudioParamValueBlock& block, CAudioParamUndoData* step, CAudioParamLock& lock)
{
	// Begun before the value is written, so the edit is already open when setValues runs.
	if (step != nullptr)
		beginEdits(*step, param, block);
	param->markUserPreset(&lock, block.group, step);
	param->setValues(block, &lock, CAudioParamApplyContext{step, nullptr, false});
}

CErrorChain* CParamInterfaceBase::onResetParam()
{
	std::uint32_t listenerId = 0;
	std::int32_t group = 0;
	std::int32_t element = 0;
	std::uint32_t undoId = 0;
	std::int32_t useFirst = 0;
	if (CErrorChain* error = readArgs(listenerId, group, element, undoId, useFirst))
		return ZEM_PASS_UP(error);
	std::lock_guard guard(m_mutex);
	CParamListener* const* listener = m_paramListeners.findValue(static_cast<std::int32_t>(listenerId));
	if (listener == nullptr)
		return nullptr;
	CAudioParamUndoData* step = nullptr;
	if (CAudioParamUndoData* const* open = m_openSteps.findValue(static_cast<std::int32_t>(undoId)))
		step = *open;
	CAudioParam* param = (*listener)->param;
	// With a limit of 8, element 7 passes and element 8 fails the command.
	if (element >= param->getElementLimit())
		return ZEM_ERROR(nullptr,
			"@zemstr_CParamInterfaceBase_onResetParam_BadElement Invalid element %1 of parameter '%2' (limit %3).",
			CString::fromInt(element), param->getName(), CString::fromInt(param->getElementLimit()));
	CAudioParamLock lock(param, nullptr);
	if (param->info != nullptr)
		param->resetToDefaults(group, element, &lock, CAudioParamApplyContext{step, nullptr, false}, useFirst != 0);
	return nullptr;
}

} // namespace zem
