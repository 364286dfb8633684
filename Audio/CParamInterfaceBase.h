#pragma once

#include "Audio/CAudioParamUndo.h"
#include "Core/CMemoryReader.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceMessage.h"
#include "Core/CUpdateListener.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zem {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CParamInterfaceBaseConnector;
class CParamInterfaceMessage;
struct CAudioParamValueBlock;

// The audio side of the parameter interface: runs the editors' commands against the instance's
// parameters, registries and its undo history (which it is), keeps the listeners they register
// and reports changes back as messages queued per client. Commands arrive one at a time through
// the base connector, on the editor's main thread, with the interface mutex held; inside a
// command the undo mutex comes next, then the parameter lock.
class CParamInterfaceBase : public CAudioParamUndo
{
public:
	CParamInterfaceBase();
	// Destroys listeners and open undo steps (their host gestures are not ended here).
	~CParamInterfaceBase() override;

	// "base-connector" and "param-collector" (both required), then binds itself to the connector.
	[[nodiscard]] CErrorChain* init() override;
	// Listeners stop reporting; the connector refuses further commands.
	[[nodiscard]] CErrorChain* deinit() override;

	// Under the undo mutex: the new history to every client.
	void onUndoHistoryChanged() override;
	// A client's undo step first touches an element / the step is submitted or removed. Empty here.
	virtual void onBeginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element);
	virtual void onEndParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element);
	// The channel groups the instance uses: a change of every group writes each of them.
	virtual std::int32_t getGroupCountInUse() { return 1; }

	// Command handlers (main thread, interface mutex held): each reads its arguments from the
	// message reader first and changes nothing when a read fails. An element at or past the
	// parameter's element limit fails the command too ("change-param": its value-block reader).
	[[nodiscard]] virtual CErrorChain* onCreateUndoData();
	[[nodiscard]] virtual CErrorChain* onRemoveUndoData();
	[[nodiscard]] virtual CErrorChain* onSubmitUndoData();
	[[nodiscard]] virtual CErrorChain* onRequestUndoHistory();
	[[nodiscard]] virtual CErrorChain* onSetUndoHistoryPos();
	[[nodiscard]] virtual CErrorChain* onListenParam();
	[[nodiscard]] virtual CErrorChain* onUnlistenParam();
	[[nodiscard]] virtual CErrorChain* onChangeParam();
	[[nodiscard]] virtual CErrorChain* onResetParam();
	[[nodiscard]] virtual CErrorChain* onListenRegistry();
	[[nodiscard]] virtual CErrorChain* onUnlistenRegistry();
	[[nodiscard]] virtual CErrorChain* onSetCurrentProgram();
	[[nodiscard]] virtual CErrorChain* onRenamePreset();
	[[nodiscard]] virtual CErrorChain* onActivateFactoryPreset();
	[[nodiscard]] virtual CErrorChain* onActivatePreset();
	[[nodiscard]] virtual CErrorChain* onRequestPreset();
	[[nodiscard]] virtual CErrorChain* onRequestBank();
	[[nodiscard]] virtual CErrorChain* onSetDefaultPreset();
	[[nodiscard]] virtual CErrorChain* onActivateDefaultPreset();
	[[nodiscard]] virtual CErrorChain* onExchangeShadowPreset();
	[[nodiscard]] virtual CErrorChain* onUpdateShadowPreset();

	// Main thread, interface mutex held (the connector's poll, or the engine's main-loop task):
	// sends the reports that changes made on the audio thread only marked there, with the
	// parameters' current values.
	virtual void runPendingUpdates();

	// "update-undo-history" to one client (kAllClients: every client).
	void sendUndoHistory(std::int32_t clientId);
	// The registry of a registry listener, under the undo mutex.
	[[nodiscard]] CErrorChain* getRegistry(std::uint32_t listenerId, CAudioParamRegistry*& registry);

	std::recursive_mutex& getInterfaceMutex() { return m_interfaceMutex; }
	// The connector points the reader at each command (interface mutex held).
	CMemoryReader& pointReaderAt(const std::uint8_t* data, std::int32_t size);
	CParamInterfaceBaseConnector* getConnector() const { return m_connector; }
	int paramListenerCount() const { return m_paramListeners.count(); }
	int registryListenerCount() const { return m_registryListeners.count(); }
	int openUndoStepCount() const { return m_openSteps.count(); }

protected:
	class CParamListener;
	class CRegistryListener;

	// The client an id made by a client belongs to.
	static std::int32_t clientOf(std::uint32_t id) { return static_cast<std::int32_t>(id) >> 16; }

	// Reads of the current command's arguments; a failure comes back with the caller's line.
	template <typename... T>
	[[nodiscard]] CErrorChain* readArgs(T&... values)
	{
		return readArguments(m_reader, values...);
	}
	// Reads a registry listener id and resolves it (the commands without further arguments).
	[[nodiscard]] CErrorChain* readRegistry(CAudioParamRegistry*& registry);
	// The registry commands without further arguments.
	[[nodiscard]] CErrorChain* runOnRegistry(void (CAudioParamRegistry::*operation)());

	// Hands a finished message to the connector; dropped without one.
	void sendMessage(std::int32_t clientId, CParamInterfaceMessage& message);
	void sendParamInfo(std::uint32_t listenerId, const CAudioParamInfo* info, const CAudioParamValueBlock* block);
	void sendParamUpdate(std::uint32_t listenerId, const CAudioParamValueBlock& block);
	// Kind 1 (factory names) only for the master registry.
	void sendRegistryUpdate(std::uint32_t listenerId, CAudioParamRegistry* registry, bool fromFactory);
	// The parameter's common row and then every group row, as "listen-param" answers them.
	// Parameter lock held.
	void sendParamState(std::uint32_t listenerId, const CAudioParam& param, bool withGroups);

	CMemoryReader m_reader{nullptr, 0};
	// The audio side's numbering of "update-sample-rate" (used by the audio interface).
	std::int32_t m_sampleRateNumber = 0;

private:
	// Ends the host gestures an undo step began, in ascending (element, group) order.
	void endEdits(CAudioParamUndoData& step);
	// Records the gestures a change begins in the step (first touch of each element).
	void beginEdits(CAudioParamUndoData& step, CAudioParam* param, const CAudioParamValueBlock& block);
	void applyChange(CAudioParam* param, const CAudioParamValueBlock& block, CAudioParamUndoData* step);
	void applyGroupChange(CAudioParam* param, const CAudioParamValueBlock& block, CAudioParamUndoData* step, CAudioParamLock& lock);
	void detachListeners();
	// Forgets the listener of an id (its destructor detaches it); unknown ids do nothing.
	template <typename Listener>
	static void removeListener(CTreeMap<std::int32_t, Listener*>& listeners, std::uint32_t listenerId)
	{
		auto* node = listeners.find(static_cast<std::int32_t>(listenerId));
		if (node == nullptr)
			return;
		Listener* listener = node->value;
		listeners.erase(node);
		zemDelete(listener);
	}
	[[nodiscard]] CErrorChain* runRequest(std::uint32_t listenerId, std::uint32_t requestId, bool isPreset,
		bool fromFactory, std::int32_t index, std::int32_t group);

	CParamInterfaceBaseConnector* m_connector = nullptr;
	CTreeMap<std::int32_t, CAudioParamUndoData*> m_openSteps;
	std::recursive_mutex m_interfaceMutex;
	CTreeMap<std::int32_t, CParamListener*> m_paramListeners;
	CTreeMap<std::int32_t, CRegistryListener*> m_registryListeners;
	// Set by a parameter listener that the audio thread notified.
	std::atomic<bool> m_hasMarkedListeners{false};
};

// Reports the changes of one parameter to the client of its id. Notified on the thread that
// changed the parameter, with the parameter locked; on the audio thread it only marks the rows,
// and the main thread sends them (runPendingUpdates).
class CParamInterfaceBase::CParamListener : public CUpdateListener
{
public:
	CParamListener(CParamInterfaceBase* base, CAudioParam* target, std::uint32_t listenerId)
		: owner(base), param(target), id(listenerId)
	{
	}
	~CParamListener() override { setNotifier(nullptr); }

	// Any thread, the audio thread included (it only marks there).
	void onUpdate(const CUpdateInfo* info) override;
	// Main thread: the marked rows with their current values.
	void sendMarked();

	CParamInterfaceBase* owner;
	CAudioParam* param;
	std::uint32_t id;
	// A bit per group (group % 31), bit 31 for the common row.
	std::atomic<std::uint32_t> marked{0};
};

// Reports the preset names of one registry. Sends with its own registry pointer and takes no
// lock of the base: notifications arrive under the registry's mutex, and "listen-registry"
// holds the undo mutex while it looks registries up.
class CParamInterfaceBase::CRegistryListener : public CUpdateListener
{
public:
	CRegistryListener(CParamInterfaceBase* base, CAudioParamRegistry* target, std::uint32_t listenerId)
		: owner(base), registry(target), id(listenerId)
	{
	}
	~CRegistryListener() override { setNotifier(nullptr); }

	// The registry's notifying thread.
	void onUpdate(const CUpdateInfo* /*info*/) override { owner->sendRegistryUpdate(id, registry, false); }

	CParamInterfaceBase* owner;
	// Null when no registry had the name.
	CAudioParamRegistry* registry;
	std::uint32_t id;
};

} // namespace zem
