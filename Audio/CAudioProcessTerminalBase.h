#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CPairRecoding.h"
#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"

#include <cstdint>

namespace zem {

class CAudioParamStorage;

// A leaf process of the graph hosting DSP modules: one per port-0 channel, or one for the
// whole port. Routes parameter changes to the modules' flags, cross-fades to a fresh module
// when a smooth parameter changes (except in the first block after a reset, which starts with
// the new values), and hands the modules' outputs to the output links.
// Audio thread, except init and destruction.
class CAudioProcessTerminalBase : public CAudioProcessBase
{
public:
	static constexpr double kMinFadeSeconds = 0.0001;

	struct CTerminalParam
	{
		std::int32_t index = 0;
		std::uint32_t mask = 0;
		bool isSmooth = false;
		bool allGroups = false;
		const CAudioParamStorage* storage = nullptr;
		// The groups whose values changed with the last relink (the mask then marks them all).
		std::uint32_t relinkMask = 0;
	};
	// Raised-cosine generator: e(k) = 0.5 cos(k pi / L).
	struct CFadeOscillator
	{
		double value = 0.0;
		double previous = 0.0;
		double coefficient = 0.0;
	};
	struct CModuleSlot
	{
		CAudioModule* current = nullptr;
		CAudioModule* old = nullptr;
		// A replacement updated but not yet prepared (see CAudioModule::pollPrepared): the fade
		// to it starts once it is.
		CAudioModule* pending = nullptr;
		bool isPollDue = false;
		bool isFading = false;
		bool isTimerDone = false;
		bool isRefadeRequested = false;
		std::int32_t waitSamples = 0;
		std::int32_t fadeSamples = 0;
		CFadeOscillator oscillators[CAudioModule::kMaxChannels];
		std::int32_t oscillatorCount = 0;
	};

	CAudioProcessTerminalBase() = default;
	~CAudioProcessTerminalBase() override;

	// Main thread, once after bindParams: the parameter table and the cross-fade length.
	[[nodiscard]] CErrorChain* init() override;
	void reset() override;
	void update() override;
	void process() override;
	// Used by the next update only: the modules it makes for channels new to the terminal take
	// over the states of the donor's modules of the same channel (or of its one module, when the
	// donor links its channels into one).
	void carryStatesFrom(CAudioProcessBase* donor) override;
	// A new zero-filled module of the process's module class.
	virtual CAudioModule* createModule() = 0;

	// Called by modules in regModuleParams: the storage of an allocation index. An index the
	// definition lacks leaves *out unchanged (the module falls back to its unbound values) and
	// writes a log line.
	static void regModuleParam(CAudioProcessTerminalBase* terminal, std::int32_t index,
		const CAudioParamStorage** out);
	// The slots of another port's channels that match the requested module inputs.
	static void findPortInputs(CAudioProcessTerminalBase* terminal, CAudioChannelSource** out,
		CAudioChannelSource* const* requested, std::int32_t count, std::int32_t portNumber);

	const CModuleSlot* slot(std::int32_t index) const { return moduleSlots[index]; }
	std::int32_t slotCount() const { return moduleSlots.count(); }
	std::int32_t retiredCount() const { return retiredModules.count(); }

	CAudioModule::COutput* outputRecords[kMaxOutputChannels] = {};
	std::int32_t outputRecordCount = 0;
	bool outputFormatChanged = false;
	bool outputListChanged = false;
	bool runListChanged = false;
	CPtrList<CModuleSlot> moduleSlots;
	CArray<CAudioModule*> moduleRunList;
	CArray<CAudioModule*> retiredModules;
	CArray<CModuleSlot*> fadingSlots;
	std::int32_t fadeLength = 4;
	double xfadeSeconds = kMinFadeSeconds;
	std::int32_t maxParamIndex = -1;
	CArray<CTerminalParam> paramTable;
	// No block has played since the last reset (or since the terminal was made): the modules
	// hold nothing a listener heard, so changes apply at once instead of cross-fading.
	bool isAtRest = true;
	// The terminal whose modules the next update's new modules start from, and the modules the
	// last rebuild made.
	CAudioProcessTerminalBase* carryDonor = nullptr;
	CArray<CAudioModule*> joinedModules;
	// The environment's slice serial of the last update whose values changed (0: none since the
	// terminal was made).
	std::uint64_t lastChangeSerial = 0;
	// The encoder's block whose pair changes the terminal last took (see recodePairs), and those
	// changes while the switched samples are still on their way: the samples until they arrive.
	std::uint64_t recodedBlock = 0;
	CPairRecoding::CChange waitingChanges[CPairRecoding::kMaxChanges];
	std::int32_t waitingCount = 0;
	std::int32_t waitingSamples = 0;

protected:
	void distributeOutputs(CAudioModule::COutput* const* records, std::int32_t count, std::int32_t frames);

private:
	// Where the definition asks for it: the modules of a pair the M/S encoder set or took away
	// turn their states into the new form where the switched samples arrive, the terminal's input
	// latency behind the encoder's.
	void recodePairs(const CPairRecoding& recoding);
	// The waiting changes, from sample `at` of this block.
	void applyWaitingChanges(std::int32_t at);
	CAudioModule* moduleOfKey(std::int32_t channelKey) const;
	void rebuildModules();
	void carryJoinedStates();
	const CAudioModule* findDonorModule(std::int32_t channelKey) const;
	void rebuildWhole(CArray<CAudioModule*>& fresh);
	void rebuildPerChannel(CArray<CAudioModule*>& fresh);
	CAudioModule* ensureModule(CModuleSlot& slot);
	void setModuleOutputs(CAudioModule& module, std::int32_t latency);
	void placeLike(CAudioModule& module, const CAudioModule& model);
	void flagModule(CAudioModule& module, std::int32_t index);
	void flagAll(CAudioModule& module);
	void clearFlags(CAudioModule& module);
	void runModuleUpdate(CAudioModule& module);
	bool markChanges();
	void updateChanged(bool smooth);
	void noteChangesOfRelink() override;
	bool takesPartInRelinkChanges() const;
	// Audio thread, at a relink: the modules a smooth change of this update concerns (at most
	// CAudioProcessPort::kMaxChannels), into `modules`; their count.
	std::int32_t collectSmoothlyChanged(CAudioModule** modules) const;
	// Whether a change of `param` in the groups of `mask` reaches `module` (its group's bit is set,
	// or the change is for all).
	static bool concerns(const CTerminalParam& param, std::uint32_t mask, const CAudioModule& module);
	void fadeBookkeeping();
	// Audio thread, at a relink: the slot's fade goes on with the relinked modules.
	void carryFade(CModuleSlot& slot);
	// The slot's fade counted at a rate `ratio` times the one it ran at (fadeLength is the new
	// rate's).
	void retimeFade(CModuleSlot& slot, double ratio);
	bool startCrossfade(CModuleSlot& slot);
	// The slot's current module takes every value as it is now (a change that waited for a fade
	// the reset ends).
	void takeNewestValues(CModuleSlot& slot);
	// A spare (reset) or a new module, for a slot or a replacement.
	CAudioModule* takeModule();
	bool beginFade(CModuleSlot& slot);
	void dropPending(CModuleSlot& slot);
	void finishFade(CModuleSlot& slot);
	void mixCrossfade(CModuleSlot& slot, std::int32_t frames);
	void updateOutputFormat();
	void rebuildOutputRecords();
	void rebuildRunList();
	void retire(CAudioModule* module);
	void endAllFades();
	void endSteps();
};

// A terminal whose modules are of class T (a CAudioModule).
template <typename T>
class CAudioProcessTerminal : public CAudioProcessTerminalBase
{
public:
	CAudioModule* createModule() override { return zemNew<T>(); }
};

} // namespace zem
