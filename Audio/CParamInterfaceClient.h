#pragma once

#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceMessage.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CAudioPreset;
class CParamInterfaceClientConnector;
class CParamInterfaceMessage;
class CParamInterfaceParamListener;
class CParamInterfaceRegistryListener;
struct CAudioParamValueBlock;

// The editor's end of the parameter interface. Requests become messages that the connector runs
// on the interface base at once; answers come back later, at the connector's poll, as events
// of this object whose handlers pass them to the listener that asked. Everything runs on the
// editor's main thread.
//
// Ids it makes carry the client id in their upper 16 bits: (client id << 16) + n, n counting
// 1...65535 per kind (undo steps, parameter and registry listeners), wrapping past 65535 and
// skipping ids still in use, so ids of two clients never meet.
class CParamInterfaceClient : public CObject
{
public:
	static constexpr std::int32_t kIdSequenceMax = 65535;

	CParamInterfaceClient();
	~CParamInterfaceClient() override;

	// "client-connector" (required), binds to it for the client id, asks for the undo history.
	[[nodiscard]] CErrorChain* init() override;
	// Ends what this editor left open on the base (undo steps still unsubmitted, so host
	// gestures begun by a drag end; listeners), then unbinds from the connector.
	[[nodiscard]] CErrorChain* deinit() override;

	// Handlers of the base's messages (the connector's dispatch, message mutex held).
	[[nodiscard]] virtual CErrorChain* onUpdateUndoHistory();
	[[nodiscard]] virtual CErrorChain* onUpdateParamInfo();
	[[nodiscard]] virtual CErrorChain* onUpdateParam();
	[[nodiscard]] virtual CErrorChain* onUpdateRegistry();
	[[nodiscard]] virtual CErrorChain* onRegistryData();

	// Requests. None waits for an answer; the base's errors reach only activatePreset.
	void requestUndoHistory();
	std::int32_t listenParam(const CString& paramName, CParamInterfaceParamListener* listener);
	void unlistenParam(std::int32_t listenerId);
	// undoId -1: outside any undo step.
	void changeParam(std::int32_t listenerId, const CAudioParamValueBlock& block, std::int32_t undoId);
	void resetParam(std::int32_t listenerId, std::int32_t group, std::int32_t element, std::int32_t undoId, bool useFirst);
	std::int32_t createUndoData(const CString& label, bool isReplacing, std::int32_t mergeId);
	void removeUndoData(std::int32_t undoId);
	// An empty label keeps the one given at creation.
	void submitUndoData(std::int32_t undoId, const CString& label);
	void setUndoHistoryPos(std::int32_t position);
	// The id is handed back before the listener's onRegistryListen runs.
	void listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener, std::int32_t& listenerId);
	void unlistenRegistry(std::int32_t listenerId);
	void setCurrentProgram(std::int32_t listenerId, std::int32_t index);
	void renamePreset(std::int32_t listenerId, std::int32_t index, const CString& name);
	void activateFactoryPreset(std::int32_t listenerId, std::int32_t index);
	// True when the base applied it.
	bool activatePreset(std::int32_t listenerId, const CAudioPreset& preset, std::int32_t group);
	void requestPreset(std::int32_t listenerId, std::int32_t requestId, bool fromFactory, std::int32_t index, std::int32_t group);
	void requestBank(std::int32_t listenerId, std::int32_t requestId, bool fromFactory);
	void setDefaultPreset(std::int32_t listenerId, const CAudioPreset& preset);
	void activateDefaultPreset(std::int32_t listenerId);
	void exchangeShadowPreset(std::int32_t listenerId);
	void updateShadowPreset(std::int32_t listenerId);

	// The connector's dispatch of one message: its command name runs as this object's event.
	[[nodiscard]] CErrorChain* dispatchMessage(const std::uint8_t* data, std::int32_t size);
	std::recursive_mutex& getMessageMutex() { return m_messageMutex; }

	std::int32_t getClientId() const { return m_clientId; }
	CParamInterfaceClientConnector* getConnector() const { return m_connector; }
	const CStringList& getUndoLabels() const { return m_undoLabels; }
	std::int32_t getUndoPos() const { return m_undoPos; }
	int openUndoCount() const { return m_openUndoIds.count(); }

protected:
	struct CParamEntry
	{
		CString name;
		CParamInterfaceParamListener* listener = nullptr;
	};
	struct CRegistryEntry
	{
		CString name;
		CParamInterfaceRegistryListener* listener = nullptr;
	};

	// The next free id of a kind; counter holds the last sequence number handed out.
	template <typename Map>
	std::int32_t makeId(std::int32_t& counter, const Map& inUse) const
	{
		std::int32_t id = 0;
		for (std::int32_t tries = 0; tries < kIdSequenceMax; ++tries)
		{
			counter = counter % kIdSequenceMax + 1;
			id = static_cast<std::int32_t>((static_cast<std::uint32_t>(m_clientId) << 16) + static_cast<std::uint32_t>(counter));
			if (!inUse.contains(id))
				break;
		}
		return id;
	}

	// False when the connector reports a failed command or there is no connector.
	bool sendToBase(CParamInterfaceMessage& message);
	void sendWithId(const char* command, std::int32_t id);

	template <typename... T>
	[[nodiscard]] CErrorChain* readArgs(T&... values)
	{
		return readArguments(m_reader, values...);
	}

	std::int32_t m_clientId = 0;
	CParamInterfaceClientConnector* m_connector = nullptr;
	CMemoryReader m_reader{nullptr, 0};
	// The last "update-sample-rate" number accepted (the audio client's).
	std::int32_t m_sampleRateNumber = 0;

private:
	[[nodiscard]] CErrorChain* readStrings(std::int32_t count, CStringList& target);
	// Reads a value block and hands it to the listener.
	[[nodiscard]] CErrorChain* passValues(CParamInterfaceParamListener& listener);

	CStringList m_undoLabels;
	std::int32_t m_undoPos = 0;
	std::recursive_mutex m_messageMutex;
	std::int32_t m_undoCounter = 0;
	std::int32_t m_paramListenerCounter = 0;
	CTreeMap<std::int32_t, CParamEntry> m_paramListeners;
	std::int32_t m_registryListenerCounter = 0;
	CTreeMap<std::int32_t, CRegistryEntry> m_registryListeners;
	// Undo steps created and not yet submitted or removed.
	CTreeMap<std::int32_t, std::int32_t> m_openUndoIds;
};

} // namespace zem
