/*
 * Builds a message for each request, a command name followed by its arguments in a fixed order,
 * and hands the bytes to the connector. In the other direction dispatchMessage sets up the shared
 * m_reader, reads the command name and runs it as an event, whose handler goes on reading where
 * the name ended. The listener handlers look up the id in the maps that listenParam and
 * listenRegistry fill, and drop messages whose id is no longer there. init has to run before ids
 * are made, because they contain the client id that the connector gives out there.
 */
#include "Audio/CParamInterfaceClient.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CParamInterfaceParamListener.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CErrorChain.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CParamInterfaceMessage.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CParamInterfaceClient");

CParamInterfaceClient::CParamInterfaceClient() = default;

CParamInterfaceClient::~CParamInterfaceClient() = default;

CErrorChain* CParamInterfaceClient::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CParamInterfaceClientConnector* connector = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("client-connector"), connector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Both members must be set before requestUndoHistory: sendToBase drops messages while
	// m_connector is null, and the client id is the argument of that request.
	m_connector = connector;
	m_clientId = connector->setClient(this);
	requestUndoHistory();
	return nullptr;
}

CErrorChain* CParamInterfaceClient::deinit()
{
	// The pointer is null when init did not get as far as binding or deinit has already run, so a
	// second call sends nothing.
	if (m_connector != nullptr)
	{
		// These messages have to leave while m_connector is still set, since sendToBase discards
		// them afterwards.
		for (auto& entry : m_openUndoIds)
			sendWithId("remove-undo-data", entry.key);
		m_openUndoIds.clear();
		// Sent directly and not through unlistenParam, which would erase from the map this loop is
		// walking.
		for (auto& entry : m_paramListeners)
			sendWithId("unlisten-param", entry.key);
		for (auto& entry : m_registryListeners)
			sendWithId("unlisten-registry", entry.key);
		m_connector->clearClient();
		m_connector = nullptr;
	}
	// The base class is shut down with or without a connector, and its error is the one returned.
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CErrorChain* CParamInterfaceClient::dispatchMessage(const std::uint8_t* data, std::int32_t size)
{
	// The reader is a member because runEvent passes only the command name; the handler finds its
	// arguments at the position left here. One message must therefore be finished before the next
	// is dispatched.
	m_reader = CMemoryReader(data, size);
	CString command;
	if (CErrorChain* error = m_reader.readString(command))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runEvent(command), getFullName());
}

bool CParamInterfaceClient::sendToBase(CParamInterfaceMessage& message)
{
	// Without a connector a request ends here. Apart from activatePreset, the callers ignore this
	// result.
	if (m_connector == nullptr)
		return false;
	CBuffer<std::uint8_t> bytes;
	message.takeData(bytes);
	return m_connector->sendBaseData(bytes);
}

// Serves the commands with a single integer argument; it need not be an id, as setUndoHistoryPos
// sends a position this way.
void CParamInterfaceClient::sendWithId(const char* command, std::int32_t id)
{
	CParamInterfaceMessage message(command);
	message.writeInt(id);
	sendToBase(message);
}

// Requests

void CParamInterfaceClient::requestUndoHistory()
{
	sendWithId("request-undo-history", m_clientId);
}

// The listener must not be null and must stay alive until unlistenParam, because the update
// handlers call it without a check. For client id 3 the first id made is (3 << 16) + 1 = 196609.
std::int32_t CParamInterfaceClient::listenParam(const CString& paramName, CParamInterfaceParamListener* listener)
{
	const std::int32_t id = makeId(m_paramListenerCounter, m_paramListeners);
	// Entered before the message is sent, since onUpdateParamInfo and onUpdateParam drop updates
	// whose id they cannot find.
	CParamEntry& entry = m_paramListeners[id];
	entry.name = paramName;
	entry.listener = listener;
	CParamInterfaceMessage message("listen-param");
	message.writeString(paramName);
	message.writeInt(id);
	sendToBase(message);
	return id;
}

void CParamInterfaceClient::unlistenParam(std::int32_t listenerId)
{
	// An unknown or already released id is ignored, so a repeated call sends no second message.
	if (!m_paramListeners.contains(listenerId))
		return;
	sendWithId("unlisten-param", listenerId);
	m_paramListeners.erase(listenerId);
}

void CParamInterfaceClient::changeParam(std::int32_t listenerId, const CAudioParamValueBlock& block, std::int32_t undoId)
{
	CParamInterfaceMessage message("change-param");
	message.writeInt(listenerId);
	message.writeInt(undoId);
	// This method returns nothing, so an error from writing the values goes to check and not to
	// the caller.
	CParamInterfaceMessage::check(ZEM_PASS_UP(writeParamValues(block, message.stream())));
	sendToBase(message);
}

void CParamInterfaceClient::resetParam(
	std::int32_t listenerId, std::int32_t group, std::int32_t element, std::int32_t undoId, bool useFirst)
{
	CParamInterfaceMessage message("reset-param");
	message.writeInt(listenerId);
	message.writeInt(group);
	message.writeInt(element);
	message.writeInt(undoId);
	message.writeFlag(useFirst);
	sendToBase(message);
}

std::int32_t CParamInterfaceClient::createUndoData(const CString& label, bool isReplacing, std::int32_t mergeId)
{
	// Undo steps count separately from listeners, so an undo id can equal a listener id of the
	// same client; the two must not be mixed up.
	const std::int32_t id = makeId(m_undoCounter, m_openUndoIds);
	// The value merely repeats the key: the map is used as a set, which makeId searches for ids in
	// use and deinit walks to close open steps.
	m_openUndoIds[id] = id;
	CParamInterfaceMessage message("create-undo-data");
	message.writeInt(id);
	message.writeString(label);
	message.writeFlag(isReplacing);
	message.writeInt(mergeId);
	sendToBase(message);
	return id;
}

void CParamInterfaceClient::removeUndoData(std::int32_t undoId)
{
	// Membership is not tested here, unlike in unlistenParam: the message goes out even for an id
	// that is not in the map.
	m_openUndoIds.erase(undoId);
	sendWithId("remove-undo-data", undoId);
}

void CParamInterfaceClient::submitUndoData(std::int32_t undoId, const CString& label)
{
	// Once erased, the step is left alone by deinit, and makeId may give out its number again
	// after the counter has wrapped.
	m_openUndoIds.erase(undoId);
	CParamInterfaceMessage message("submit-undo-data");
	message.writeInt(undoId);
	message.writeString(label);
	sendToBase(message);
}

void CParamInterfaceClient::setUndoHistoryPos(std::int32_t position)
{
	sendWithId("set-undo-history-pos", position);
}

// The id is an out parameter, not a return value as in listenParam, because onRegistryListen runs
// before this method returns and may already need it.
void CParamInterfaceClient::listenRegistry(
	const CString& registryName, CParamInterfaceRegistryListener* listener, std::int32_t& listenerId)
{
	const std::int32_t id = makeId(m_registryListenerCounter, m_registryListeners);
	CRegistryEntry& entry = m_registryListeners[id];
	entry.name = registryName;
	entry.listener = listener;
	listenerId = id;
	CParamInterfaceMessage message("listen-registry");
	message.writeString(registryName);
	message.writeInt(id);
	sendToBase(message);
	// Comes last so that listen-registry is sent before any request the listener makes from the
	// callback. A null listener is accepted, and the handlers check for it.
	if (listener != nullptr)
		listener->onRegistryListen();
}

void CParamInterfaceClient::unlistenRegistry(std::int32_t listenerId)
{
	if (!m_registryListeners.contains(listenerId))
		return;
	sendWithId("unlisten-registry", listenerId);
	m_registryListeners.erase(listenerId);
}

void CParamInterfaceClient::setCurrentProgram(std::int32_t listenerId, std::int32_t index)
{
	CParamInterfaceMessage message("set-current-program");
	message.writeInt(listenerId);
	message.writeInt(index);
	sendToBase(message);
}

void CParamInterfaceClient::renamePreset(std::int32_t listenerId, std::int32_t index, const CString& name)
{
	CParamInterfaceMessage message("rename-preset");
	message.writeInt(listenerId);
	message.writeInt(index);
	message.writeString(name);
	sendToBase(message);
}

void CParamInterfaceClient::activateFactoryPreset(std::int32_t listenerId, std::int32_t index)
{
	CParamInterfaceMessage message("activate-factory-preset");
	message.writeInt(listenerId);
	message.writeInt(index);
	sendToBase(message);
}

bool CParamInterfaceClient::activatePreset(std::int32_t listenerId, const CAudioPreset& preset, std::int32_t group)
{
	CParamInterfaceMessage message("activate-preset");
	message.writeInt(listenerId);
	message.writeInt(group);
	CParamInterfaceMessage::check(ZEM_PASS_UP(preset.save(message.stream())));
	// The connector runs the command at once, so this is the outcome of the activation itself and
	// not just of handing it over.
	return sendToBase(message);
}

// requestId is the caller's own number. It is not stored here; onRegistryData passes the number in
// the answer to onPresetData, so the listener can match the two.
void CParamInterfaceClient::requestPreset(
	std::int32_t listenerId, std::int32_t requestId, bool fromFactory, std::int32_t index, std::int32_t group)
{
	CParamInterfaceMessage message("request-preset");
	message.writeInt(listenerId);
	message.writeInt(requestId);
	message.writeFlag(fromFactory);
	message.writeInt(index);
	message.writeInt(group);
	sendToBase(message);
}

void CParamInterfaceClient::requestBank(std::int32_t listenerId, std::int32_t requestId, bool fromFactory)
{
	CParamInterfaceMessage message("request-bank");
	message.writeInt(listenerId);
	message.writeInt(requestId);
	message.writeFlag(fromFactory);
	sendToBase(message);
}

void CParamInterfaceClient::setDefaultPreset(std::int32_t listenerId, const CAudioPreset& preset)
{
	CParamInterfaceMessage message("set-default-preset");
	message.writeInt(listenerId);
	CParamInterfaceMessage::check(ZEM_PASS_UP(preset.save(message.stream())));
	sendToBase(message);
}

void CParamInterfaceClient::activateDefaultPreset(std::int32_t listenerId)
{
	sendWithId("activate-default-preset", listenerId);
}

void CParamInterfaceClient::exchangeShadowPreset(std::int32_t listenerId)
{
	sendWithId("exchange-shadow-preset", listenerId);
}

void CParamInterfaceClient::updateShadowPreset(std::int32_t listenerId)
{
	sendWithId("update-shadow-preset", listenerId);
}

// Handlers

CErrorChain* CParamInterfaceClient::readStrings(std::int32_t count, CStringList& target)
{
	// Appends to target. A count of zero or less reads nothing, and after an error the strings
	// read so far stay in the list.
	for (std::int32_t i = 0; i < count; ++i)
	{
		CString text;
		if (CErrorChain* error = readArgs(text))
			return ZEM_PASS_UP(error);
		target.add(text);
	}
	return nullptr;
}

CErrorChain* CParamInterfaceClient::onUpdateUndoHistory()
{
	// Cleared first because readStrings appends. If reading fails, the list stays empty or partly
	// filled and the event below is not raised.
	m_undoLabels.clear();
	std::int32_t count = 0;
	if (CErrorChain* error = readArgs(m_undoPos, count))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = readStrings(count, m_undoLabels))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Raised only when position and labels are both in place, so whoever handles it can read them
	// together.
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("undo-history-changed"), false), getFullName());
}

CErrorChain* CParamInterfaceClient::onUpdateParamInfo()
{
	std::int32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CParamEntry* entry = m_paramListeners.findValue(listenerId);
	// An update can still arrive after unlistenParam; that is no error, and the rest of the
	// message stays unread.
	if (entry == nullptr)
		return nullptr;
	// Taken out of the entry before the callback, since a listener that unlistens there erases the
	// entry.
	CParamInterfaceParamListener* listener = entry->listener;
	if (CErrorChain* error = listener->onParamInfo(m_reader))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Read from the same stream directly behind the listener's part, so a listener that reads too
	// much or too little shifts this flag and the values after it.
	std::int32_t hasValues = 0;
	if (CErrorChain* error = readArgs(hasValues))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (hasValues == 0)
		return nullptr;
	return ZEM_PASS_UP_OBJ(passValues(*listener), getFullName());
}

CErrorChain* CParamInterfaceClient::passValues(CParamInterfaceParamListener& listener)
{
	// Must share the scope of block and outlast the callback, as it provides the memory for the
	// values that block refers to.
	CAudioParamValueBuffer values;
	CAudioParamValueBlock block;
	if (CErrorChain* error = readParamValues(values, m_reader, block, this))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(listener.onParamUpdate(block));
}

CErrorChain* CParamInterfaceClient::onUpdateParam()
{
	std::int32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CParamEntry* entry = m_paramListeners.findValue(listenerId);
	if (entry == nullptr)
		return nullptr;
	CParamInterfaceParamListener* listener = entry->listener;
	return ZEM_PASS_UP_OBJ(passValues(*listener), getFullName());
}

CErrorChain* CParamInterfaceClient::onUpdateRegistry()
{
	std::int32_t listenerId = 0;
	if (CErrorChain* error = readArgs(listenerId))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CRegistryEntry* entry = m_registryListeners.findValue(listenerId);
	if (entry == nullptr)
		return nullptr;
	CParamInterfaceRegistryListener* listener = entry->listener;
	std::int32_t kind = 0;
	CString registryId;
	std::int32_t current = -1;
	std::int32_t count = 0;
	CStringList names;
	if (CErrorChain* error = readArgs(kind, registryId, current, count))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The names are read before the null check below, so a message that breaks off is an error
	// even without a listener.
	if (CErrorChain* error = readStrings(count, names))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (listener != nullptr)
		listener->onRegistryUpdate(kind != 0, registryId, names, current);
	return nullptr;
}

CErrorChain* CParamInterfaceClient::onRegistryData()
{
	std::int32_t listenerId = 0;
	std::int32_t requestId = 0;
	std::int32_t kind = 0;
	if (CErrorChain* error = readArgs(listenerId, requestId, kind))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CRegistryEntry* entry = m_registryListeners.findValue(listenerId);
	if (entry == nullptr || entry->listener == nullptr)
		return nullptr;
	// Here kind separates a single preset from a whole bank, whereas onUpdateRegistry turns it
	// into the fromFactory flag.
	if (kind != 0)
	{
		// Lives only until the callback returns, so the listener has to take over whatever it
		// wants to keep.
		CAudioPreset preset;
		if (CErrorChain* error = preset.load(m_reader))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		return ZEM_PASS_UP_OBJ(entry->listener->onPresetData(requestId, preset), getFullName());
	}
	CAudioPresetBank bank;
	if (CErrorChain* error = bank.load(m_reader))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(entry->listener->onBankData(requestId, bank), getFullName());
}

} // namespace zem
