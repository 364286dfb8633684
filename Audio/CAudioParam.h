#pragma once

#include "Audio/CAudioParamApplyContext.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CStringList.h"
#include "Core/CUpdateInfo.h"

#include <atomic>
#include <mutex>

namespace zem {

struct CAudioParamBinding;
class CAudioParamChange;
class CAudioParamCollector;
struct CAudioParamNetwork;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioParamUndoData;

// What listeners of a parameter change receive (key: the parameter's address).
struct CAudioParamUpdateInfo : CUpdateInfo
{
	const CAudioParamValueBlock* block = nullptr;
	CAudioParamLock* lock = nullptr;
	const CAudioParamApplyContext* context = nullptr;
};

// Definition name remaps: a name starting with from[i] is described by to[i] + the rest.
struct CAudioParamDefRemaps
{
	CStringList from;
	CStringList to;
};

// One named parameter of an instance, owned by its collector. Every change goes through
// setValues under the parameter's lock; processing code reads processValues through a binding.
// Any thread may write (main thread, audio thread); a null lock argument makes an operation
// lock by itself, a given one says the caller holds this parameter's lock.
class CAudioParam : public CCheckedObject
{
public:
	CAudioParam() = default;
	~CAudioParam() override = default;
	CAudioParam(const CAudioParam&) = delete;
	CAudioParam& operator=(const CAudioParam&) = delete;

	// The one write path: gap fill, write, hand to the processing side, notify.
	void setValues(const CAudioParamValueBlock& block, CAudioParamLock* lock, const CAudioParamApplyContext& context);
	// One real value: the group is left with exactly that element. Source null: the parameter.
	// On the audio thread it never waits: with a lock held elsewhere the value is written later
	// by the main thread (CAudioParamCollector::replayDeferredValues).
	void setValue(std::int32_t group, const void* source, CAudioParamLock* lock, double value);
	// One element of a real parameter of element size 1, the group's other elements kept (missing
	// ones before it take their defaults). Never waits on the audio thread, like setValue.
	void setElementValue(std::int32_t group, std::int32_t element, const void* source, CAudioParamLock* lock, double value);
	void setString(std::int32_t group, std::int32_t element, const CString& text, const void* source,
		CAudioParamLock* lock, const CAudioParamApplyContext& context);
	// Takes the bytes over.
	void setRaw(std::int32_t group, std::int32_t element, CBuffer<std::uint8_t>& bytes, const void* source,
		CAudioParamLock* lock, const CAudioParamApplyContext& context);
	// No lock: callers that need a consistent text hold the parameter's lock.
	CString getString(std::int32_t group, std::int32_t element) const;

	void setInfo(const CAudioParamInfo* newInfo, CAudioParamLock* lock, const CAudioParamApplyContext& context);
	// The description a parameter of that name gets through the remaps; null when none.
	static const CAudioParamInfo* findDefinition(const CString& fullName, const CAudioParamDefRemaps& remaps);
	// True when the parameter has, or now gets through a remap, its description.
	bool ensureInfo(const CAudioParamDefRemaps& remaps, CAudioParamLock* lock, const CAudioParamApplyContext& context);
	// Elements a command from outside may reach in a group: the bound of the value-block reader.
	// An element at or past it is refused before anything is written.
	std::int32_t getElementLimit() const { return CAudioParamStorage::kMaxElementCount; }
	// Negative group: all; element -1: the whole group. Resetting an element past the group's
	// end fills the elements between with their defaults in the same single write.
	void resetToDefaults(std::int32_t group, std::int32_t element, CAudioParamLock* lock,
		const CAudioParamApplyContext& context, bool useFirst);
	void resetToDefinition(std::int32_t group, std::int32_t element, bool isReplacing, CAudioParamLock* lock,
		const CAudioParamApplyContext& context);

	// The value blob of presets: the description's name, then the storage data set.
	void saveValues(CBuffer<std::uint8_t>& blob, CAudioParamLock* lock, std::int32_t group);
	[[nodiscard]] CErrorChain* loadValues(const CBuffer<std::uint8_t>& blob, CAudioParamLock* lock, bool asDefaults,
		const CAudioParamApplyContext& context, std::int32_t group, std::int32_t element, bool isReplacing);

	// Registers a filter whose source this is and runs it once for all groups and once per group
	// (applied at once), so its destinations start consistent. The caller holds this lock.
	void addFilter(CAudioParamFilter* filter, CAudioParamLock* lock);

	// Any thread; takes only the binding pool's spin lock. out receives processValues.
	CAudioParamBinding* addBinding(const CAudioParamStorage** out, std::uint8_t* changed, std::uint32_t* changeMask,
		std::int32_t group, std::int32_t element, bool isHeld = false);
	void removeBinding(CAudioParamBinding* binding);
	// Collector only (audio thread, or set-up before processing): writes the processing copy
	// and marks the bindings the block covers.
	void applyToProcessing(const CAudioParamValueBlock& block);
	// The same for a queued record, whose items move into the processing copy and take the
	// replaced ones back with them (the record is then freed off the audio thread).
	void applyToProcessing(CAudioParamChange& change);

	// Registries whose preset name follows user changes of this parameter; any thread.
	void addNamingRegistry(CAudioParamRegistry* namingRegistry);
	// A user changed this parameter: each naming registry's preset-name parameter reads "User"
	// (in the same undo step). lock: this parameter's.
	void markUserPreset(CAudioParamLock* lock, std::int32_t group, CAudioParamUndoData* undoData);

	const CString& getName() const;
	const CAudioParamInfo* getInfo() const { return info; }

	CRecursiveMutex mutex;
	CAudioParamCollector* collector = nullptr;
	const CAudioParamInfo* info = nullptr;
	const CString* name = nullptr;
	CAudioParamStorage currentValues;
	CAudioParamStorage defaultValues;
	// Filters that have this parameter among their sources, in registration order.
	CArray<CAudioParamFilter*> filters;
	CAudioParamBinding* firstBinding = nullptr;
	CAudioParamBinding* lastBinding = nullptr;
	CAudioParamStorage processValues;
	CAudioParamRegistry* registry = nullptr;
	// The filter network the parameter belongs to (owned by the collector); null when none.
	std::atomic<CAudioParamNetwork*> network{nullptr};
	CRecursiveMutex namingMutex;
	CArray<CAudioParamRegistry*> namingRegistries;

private:
	void setItem(std::int32_t group, std::int32_t element, const CAudioParamData& items, std::int32_t index,
		const void* source, CAudioParamLock* lock, const CAudioParamApplyContext& context);
	void writeRecorded(const CAudioParamValueBlock& block, CAudioParamUndoData& undo);
	bool commonRowIsDefinitions() const;
	void restoreCommonRow(CAudioParamLock& lock, const CAudioParamApplyContext& context);
	// Element -1: setValue's write, else setElementValue's.
	void setValueWithoutWaiting(std::int32_t group, std::int32_t element, const void* source, double value);
	void writeSingleValue(std::int32_t group, std::int32_t element, const void* source, CAudioParamLock& scope, double value);
	// Steps after the write: processing side and listeners.
	void announce(const CAudioParamValueBlock& block, CAudioParamLock& lock, const CAudioParamApplyContext& context);
	void writeGapFilled(const CAudioParamValueBlock& block, std::int32_t length, CAudioParamLock& lock,
		const CAudioParamApplyContext& context);
	// A block of count elements of values (in dataSet) in this parameter's current format.
	CAudioParamValueBlock blockOf(std::int32_t group, std::int32_t offset, std::int32_t count, bool isReplacing,
		const double* values, const CAudioParamStorage& from) const;
	void logUnexpectedElement(const char* what, std::int32_t element, std::int32_t expected, bool withParamName) const;
	void loadOneElement(const CAudioParamStorage& loaded, std::int32_t group, std::int32_t element, bool isReplacing,
		CAudioParamLock& lock, const CAudioParamApplyContext& context);
	static std::uint32_t maskOf(std::int32_t group);
	// The bindings the block covers are marked changed.
	void markBindings(const CAudioParamValueBlock& block);
};

} // namespace zem
