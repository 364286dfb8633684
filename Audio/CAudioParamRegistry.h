#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamApplyContext.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CAudioParamCollector;
class CAudioParamRegistry;
class CInputStream;
class COutputStream;
class CAudioParamUndo;
struct CAudioParamUndoHistory;

// Rebuilds routing-dependent names inside the undo step of a preset change (the engine).
class CAudioRoutingInfoProvider
{
public:
	virtual ~CAudioRoutingInfoProvider() = default;
	// Main thread, inside the registry's batch.
	virtual void getRoutingInfo(CAudioParamUndoData* undoData, CAudioParamChangeList* changes) = 0;
};

// Follows user changes of the registry's preset-name parameter (any thread, inside the change).
class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry>
{
public:
	void onUpdate(const CUpdateInfo* info) override;
};

// The registry of a plug-in instance's parameters below one name prefix ("hierarchy"): it
// claims them from the collector, applies and captures value maps, and (master) owns the
// factory bank, the programs with their parked undo histories and the default preset.
// Operations run on the main thread; claims arrive on any thread under the collector's lock.
// Lock order: mutex, the registry's notification (its listeners read the program names back
// under mutex), collector registry update, paramsMutex, parameter locks, claimMutex.
class CAudioParamRegistry : public CObject, public CUpdateNotifier
{
public:
	CAudioParamRegistry();
	~CAudioParamRegistry() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// The "hierarchy" text followed by '.': the names this registry may claim start with it.
	virtual CString getHierarchyPrefix() const { return hierarchyPrefix; }
	// Enumerated registries are offered parameters first; one that claims keeps them from the rest.
	virtual bool isEnumerated() const { return m_isEnumerated; }
	// Any thread, collector mutex held; takes only claimMutex. True when the registry takes it.
	virtual bool claimParam(CAudioParam* param);
	// Main thread, once claiming is enabled: the master applies program 0.
	virtual void applyDefaultPreset();

	// paramsMutex held: the queued claims enter params.
	void takeClaimedParams();

	// Main thread. Keys are short names; a key the registry lacks is created through the collector
	// only when it is a definition's own name (isParamName), and skipped when still missing; other
	// keys are left out (one log line): they never become parameters. Without asDefaults the
	// parameters the map lacks are reset to their definition in the same context. group/element
	// -1: all.
	[[nodiscard]] CErrorChain* applyValues(const CAudioPreset::CValueMap& values, bool asDefaults, bool includePersistent,
		const CAudioParamApplyContext* context, std::int32_t group, std::int32_t element, bool isReplacing);
	// Main thread: fills the preset with the captured values and the registry's preset name.
	void storeValues(CAudioPreset* preset, std::int32_t group);

	// Programs (master; other registries answer 0, -1 or empty). Main thread.
	std::int32_t getProgramCount() const;
	std::int32_t getCurrentProgram();
	void setCurrentProgram(std::int32_t index, const void* sender);
	CString getProgramName(std::int32_t index);
	CString getCurrentPresetName();
	void getPresetNames(bool fromFactory, CStringList& names, std::int32_t& current);
	void renamePreset(std::int32_t index, const CString& text, const void* sender);
	// Callers hold mutex. name is the full name with its id part.
	void setPresetName(const CString& name, bool withUndo, bool updateBank, bool updateParam, const void* sender,
		CAudioParamUndoData* undoData, std::int32_t group);

	// The enumerated presets item ("alst"): bank is the first bank, or null when the item holds
	// none; on a failure it may hold what was read before it (the caller owns it).
	[[nodiscard]] static CErrorChain* readPresetList(const std::uint8_t* data, std::int32_t size, CAudioPresetBank*& bank);
	// Presets and banks as records (main thread). group -1: the whole registry.
	[[nodiscard]] CErrorChain* activatePreset(CInputStream& reader, bool includePersistent, std::int32_t group);
	// Master only: the programs the bank's presets replace; all or nothing.
	[[nodiscard]] CErrorChain* activateBank(CInputStream& reader, bool includePersistent);
	// Master only: whether the bank's presets fit the programs they would replace (their ids and
	// every value), before any is taken.
	[[nodiscard]] CErrorChain* checkBank(const CAudioPresetBank& bank);
	// Master, for a restored state whose bank checkBank passed: the programs other than the
	// current one take the names and values of the bank's, and lose their undo histories; nothing
	// is applied (the current program comes with the state's preset).
	void restoreOtherPrograms(const CAudioPresetBank& bank, const void* sender);
	// index -1: the current program (with its unsaved edits). Other registries write their current state.
	[[nodiscard]] CErrorChain* acquirePreset(bool fromFactory, std::int32_t index, std::int32_t group, COutputStream& writer);
	[[nodiscard]] CErrorChain* acquireBank(bool fromFactory, COutputStream& writer);
	// Master: the current values for a bank record; persistent values go into every program.
	void storeBankValues(CAudioPreset* preset);
	// Master only; an index out of range or an unreadable preset changes nothing.
	void activateFactoryPreset(std::int32_t index);
	// Master, for a restored state: the program becomes the current one with its undo history,
	// but its stored values are not applied (the state's own follow).
	void restoreCurrentProgram(std::int32_t index, const void* sender);
	void setDefaultPreset(CInputStream& reader);
	// The master reset: storable parameters return to their default values.
	void activateDefaultPreset();
	// The current undo history goes (a restored state starts one); parked ones stay.
	void clearUndoHistory();
	// A/B comparison: the other side's values and undo history.
	void updateShadowPreset();
	void exchangeShadowPreset();
	// Callers hold mutex. Applies the values (a failure is logged) and the preset's name.
	void applyPreset(const CAudioPreset* preset, CAudioParamUndoData* undoData, bool includePersistent, std::int32_t group);
	bool isPresetCompatible(const CAudioPreset& preset) const;
	// Inside the selector parameter's value change (any thread that writes it).
	void applyEnumeratedPreset(const CAudioParamValueBlock& block, const CAudioParamApplyContext* context);
	void resetValues(const CAudioParamApplyContext* context, std::int32_t group, std::int32_t element, bool isReplacing);

	// "id:text" → id and text at the first ':'; without one the id is empty.
	static void splitPresetName(const CString& name, CString& idPart, CString& textPart);

	const CString& getId() const { return id; }
	bool isMaster() const { return m_isMaster; }
	CAudioParam* getPresetNameParam() const { return presetNameParam; }
	CAudioParam* findParam(const CString& shortName);
	const CAudioParamDefRemaps& getRemaps() const { return remaps; }
	// Whether the short name is the one a definition's parameter has in this registry. Names
	// resolve as object paths, so "gain#0", ".gain" or "^modMain.gain" reach the definition of
	// "gain" as well; only "gain" itself names it. Main thread.
	bool isParamName(const CString& shortName) const;
	// Drops the values whose names no parameter of this registry has or may have (no definition,
	// or another spelling of a definition's name), logged: a program keeps what applyValues takes.
	void keepParamValues(CAudioPreset::CValueMap& values);
	// Whether keepParamValues would leave one of the values. Main thread.
	bool holdsParamValues(const CAudioPreset::CValueMap& values);
	bool storesGlobalParams() const { return m_isGlobalParamStorable; }
	// Set by the engine once the instance's objects exist (main thread).
	void setRoutingInfoProvider(CAudioRoutingInfoProvider* provider) { routingInfoProvider = provider; }
	// Master: the banks (factory bank fixed after init).
	const CAudioPresetBank* getFactoryBank() const { return factoryBank; }
	const CAudioPresetBank* getEnumBank() const { return enumBank; }

private:
	friend class CAudioParamRegistryNameListener;

	struct CClaim
	{
		CAudioParam* param;
		const CString* name;
	};
	enum class EStorability
	{
		kApply,
		kApplyWithPersistent,
		kCapture,
		kReset,
		kMasterReset,
	};

	[[nodiscard]] CErrorChain* parseRemaps();
	// What a stored value may hold where its description allows more than one: a group per
	// channel of the widest instance; an element per channel of it or per level of the deepest
	// stack (the key filter's 32 bands).
	static constexpr std::int32_t kMaxStoredGroups = 16;
	static constexpr std::int32_t kMaxStoredElements = 32;
	[[nodiscard]] CErrorChain* checkPresetValues(const CAudioPreset& preset);
	[[nodiscard]] CErrorChain* presetIndexError(std::int32_t index);
	CString activateLabel(std::int32_t group);
	void initMaster();
	[[nodiscard]] CErrorChain* initEnumerated();
	void copyPresetList(const CAudioPresetBank& from, CAudioPresetBank& to) const;
	bool passes(const CAudioParam& param, EStorability test) const;
	void captureParams(CAudioPreset* preset, std::int32_t group, bool spreadPersistent);
	// Callers hold mutex (see the lock order).
	void notifyRegistry(const void* sender);
	// The listener's rename when another thread holds mutex: done later on the main loop.
	void postRename();
	static CErrorChain* runPostedRename(void* context, std::uint64_t serial);
	void clearProgramUndo();

	CString hierarchyPrefix;
	CAudioParamDefRemaps remaps;
	bool m_isEnumerated = false;
	bool m_isElementEnum = false;
	bool m_isMaster = false;
	bool m_isGlobalParamStorable = false;
	// "is-keeping-unlisted-params": a preset changes only the parameters it holds. The routing
	// registry's presets set the grouping and the pairs over whatever inputs and side-chain the
	// host's layout gave; resetting those would cut a side-chain off.
	bool m_isKeepingUnlisted = false;
	bool defaultFromAppData = false;
	CString id;
	CAudioParamCollector* collector = nullptr;
	CString presetNaming;
	CAudioParamUndo* undo = nullptr;
	CAudioPresetBank* factoryBank = nullptr;
	std::recursive_mutex mutex;
	CAudioPresetBank* programBank = nullptr;
	CAudioPreset* shadowPreset = nullptr;
	CAudioParamUndoHistory* shadowUndo = nullptr;
	std::int32_t currentProgram = 0;
	CAudioParam* presetNameParam = nullptr;
	CAudioParam* groupNamesParam = nullptr;
	CAudioParamRegistryNameListener nameListener;
	std::recursive_mutex paramsMutex;
	CTreeMap<CString, CAudioParam*> params;
	CArray<CAudioParamUndoHistory*> programUndo;
	std::recursive_mutex claimMutex;
	CArray<CClaim>* claimed = nullptr;
	CAudioPresetBank* enumBank = nullptr;
	CAudioRoutingInfoProvider* routingInfoProvider = nullptr;
	// Whether a main-loop rename is on its way.
	std::mutex m_pendingNameMutex;
	bool m_isRenamePosted = false;
	std::uint64_t m_serial = 0;
};

// Whether a routing preset's values fit an instance with these abilities.
bool checkPresetRouting(const CAudioPreset::CValueMap& values, bool hasMidSide, bool hasSidechain);
// A value blob's group 0: mode 0 and 2, any value not 0; mode 1, any element i whose value is not i.
bool testRoutingValue(const CBuffer<std::uint8_t>& bytes, std::int32_t mode);

} // namespace zem
