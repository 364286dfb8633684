#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBindingPool.h"
#include "Audio/CAudioParamDeferredValues.h"
#include "Audio/CAudioParamNetwork.h"
#include "Core/CAppDataListener.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Core/CUpdateNotifier.h"

#include <atomic>
#include <mutex>

namespace zem {

class CAppData;
class CAudioEnv;
class CAudioExtParamHostBridge;
class CAudioParamRegistry;
class CAudioParamChange;
struct CAudioParamChangeList;
class CStringList;

// Owns every parameter of one instance by full name, offers new ones to the registries, carries
// their changes to the audio thread (at once during set-up, else through the pending list) and
// delivers host edits once the outermost update ends. Parameter notifications use the
// parameter's address as key.
class CAudioParamCollector : public CObject, public CUpdateNotifier
{
public:
	enum : int
	{
		kEndUpdate = 0,
		kEndRegistryUpdate = 1,
	};

	// Mirrors group 0, element 0 of a parameter into an application-data item shared by every
	// instance of the process, and back. Store writes and reloads run on the main loop, outside
	// every parameter lock, so two instances writing at once cannot wait for each other and the
	// audio thread never touches a file.
	class CSharedParam : public CUpdateListener
	{
	public:
		CSharedParam() : m_dataListener(this) {}
		~CSharedParam() override;

		// Main thread.
		void attach(CAudioParamCollector* collector, const CString& paramName, CAppData* store, const CString& dataName);
		// Any thread, inside the parameter's change: records that the item is to be written.
		void onUpdate(const CUpdateInfo* info) override;
		// Main thread: loads the item into the parameter / writes the parameter to the item.
		void reload();
		void write();
		// Main thread: what onUpdate and the store's notifications recorded.
		void runDueTasks();

	private:
		class CDataListener : public CAppDataListener<CSharedParam>
		{
		public:
			explicit CDataListener(CSharedParam* owner) : CAppDataListener<CSharedParam>(owner) {}
			~CDataListener() override { detach(); }
			void onUpdate(const CUpdateInfo* info) override;
		};
		enum : std::uint32_t
		{
			kWriteDue = 1,
			kReloadDue = 2,
		};

		void schedule(std::uint32_t task);
		static CErrorChain* runPosted(void* context, std::uint64_t value);

		CDataListener m_dataListener;
		CAudioParam* m_param = nullptr;
		CAppData* m_store = nullptr;
		CString m_dataName;
		CString m_defaultText;
		std::atomic<std::uint32_t> m_due{0};
	};

	// Pending changes kept apart while processing; beyond it they merge as while inactive.
	static constexpr int kPendingBound = 4096;

	CAudioParamCollector() = default;
	~CAudioParamCollector() override;

	[[nodiscard]] CErrorChain* init() override;

	// Any thread. Never null: made on first request and, once claiming runs, offered at once.
	CAudioParam* getParam(const CString& fullName);
	// Any thread: the parameter of that name when it exists already, else null.
	CAudioParam* findParam(const CString& fullName) const;
	// Any thread: the full names of every parameter made so far, in name order.
	void getParamNames(CStringList& names) const;
	// Follows the remap table first.
	CAudioParam* getRemappedParam(const CString& fullName);
	bool isRemapped(const CString& fullName) const;
	// Main thread, while the graph is built: counts a use of name → target. An entry that would
	// close a cycle (or name itself) is refused and logged; false then.
	bool addRemap(const CString& fullName, const CString& target);
	// Counts a use down; the entry goes with its last use.
	void releaseRemap(const CString& fullName);

	void addRegistry(CAudioParamRegistry* registry);
	void removeRegistry(CAudioParamRegistry* registry);
	CAudioParamRegistry* findRegistry(const CString& fullName) const;
	// Main thread, once: offers every parameter and applies the registries' default presets.
	void enableClaiming();

	// Any thread. Levels count nested sections; host edits wait for the last one to end.
	void beginUpdate();
	void beginRegistryUpdate();
	void endUpdate(int kind);
	void queueNotification(CAudioExtParamHostBridge* bridge, std::int32_t index, double normalized);

	// A change for the processing copy: applied at once when immediate, else queued (merged
	// with earlier changes while processing is inactive).
	void postChange(CAudioParam* param, const CAudioParamValueBlock& block, bool isImmediate);
	// Hands a caller's list over as one unit; the caller's pointer may become null.
	void queueChanges(CAudioParamChangeList*& list);
	// Audio thread: the pending list, or null when there is none or the state lock is held
	// elsewhere (it then waits for the next slice).
	CAudioParamChangeList* takePendingChanges();
	// Audio thread: applies every record in order to the processing copies and marks bindings.
	void applyPendingChanges(CAudioParamChangeList*& list);
	// Audio thread: the applied list back; the pointer becomes null. Records that hold item
	// content wait for the main thread (freeRetiredChanges, also run by replayDeferredValues and
	// queueChanges), so the audio thread never frees to the system heap.
	void retireChanges(CAudioParamChangeList*& list);
	// Main thread.
	void freeRetiredChanges();

	// Main thread, while the graph creates its parameters: a global parameter kept in store.
	void addSharedParam(const CString& paramName, CAppData* store, const CString& dataName);

	// Main thread, when a filter attaches: its parameters and every network they belong to become
	// one network.
	void joinNetwork(CAudioParam* const* params, int count);

	// Audio thread: a value whose write found a lock held. Main thread: writes every such value
	// through the ordinary path (the engine's main-loop task calls it).
	// Element -1: the value of setValue, else one element (setElementValue).
	void deferValue(CAudioParam* param, std::int32_t group, double value, std::int32_t element = -1, const void* source = nullptr);
	void replayDeferredValues();
	// Audio thread, under the parameter's lock, after it wrote a value directly: an older value of
	// the same parameter, group and element still waiting is dropped.
	void cancelDeferredValue(const CAudioParam* param, std::int32_t group, std::int32_t element);

	CAudioParamBindingPool& bindingPool() { return m_bindingPool; }
	CAudioEnv* getEnv() const { return m_env; }
	// For tests and the engine set-up: the environment without an "env" attribute.
	void setEnv(CAudioEnv* env) { m_env = env; }
	int updateLevel() const { return m_updateLevel; }

private:
	struct CHostEdit
	{
		CAudioExtParamHostBridge* bridge;
		std::int32_t index;
		double value;
	};
	struct CHostEditBatch
	{
		CBuffer<CHostEdit> entries;
		std::int32_t count = 0;
	};
	struct CRemap
	{
		CString target;
		std::int32_t uses = 0;
	};

	void offer(CAudioParam* param);
	// Under the state lock, with a pending list.
	bool mergesPending() const;
	void rebuildRegistryList();
	static void deliver(CHostEditBatch* batch);

	bool m_isClaimingEnabled = false;
	CAudioEnv* m_env = nullptr;
	CAudioParamChangeList* m_pendingChanges = nullptr;
	mutable std::recursive_mutex m_mutex;
	CTreeMap<CString, CAudioParam> m_params;
	CTreeMap<std::int32_t, CArray<CAudioParamRegistry*>> m_registriesByPrefix;
	CArray<CAudioParamRegistry*> m_registries;
	CHostEditBatch* m_hostEdits = nullptr;
	std::int32_t m_registryUpdateLevel = 0;
	std::int32_t m_updateLevel = 0;
	CUnfairLock m_spinLock;
	CTreeMap<CString, CRemap> m_remaps;
	CAudioParamBindingPool m_bindingPool;
	CAudioParamDeferredValues m_deferred;
	CPtrList<CSharedParam> m_sharedParams;
	// Network merges, one at a time; never taken by a parameter lock.
	std::mutex m_networkMutex;
	CPtrList<CAudioParamNetwork> m_networks;
	std::atomic<std::int32_t> m_droppedValues{0};
	// Applied records left by retireChanges, linked by their next pointers.
	std::atomic<CAudioParamChange*> m_retired{nullptr};
};

} // namespace zem
