#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;
class CAudioProcessBase;
struct CAudioProcessContext;

// Base of the definitions from which audio processes are built: the options every process
// reads from its definition.
class CAudioProcessDefBase : public CAudioProcessDefBaseInit
{
public:
	enum : std::int32_t
	{
		kComboSum = 0,
		kComboAverage = 1,
		kComboMaximum = 2,
	};

	[[nodiscard]] CErrorChain* init() override;
	// A new process of the definition's kind, not yet named or initialised; null for kinds
	// that build none.
	virtual CAudioProcessBase* createProcess() const { return nullptr; }
	// Main thread: builds the definition's process for one instance into `slot` (replacing,
	// without detaching, a process already there), named by `fullName`, which must outlive it.
	// Copies of a stack and band processes of a split skip the remaps, parameters and filters,
	// which exist once per instance.
	[[nodiscard]] static CErrorChain* instantiate(const CAudioProcessDefBase* definition, CAudioProcessBase*& slot,
		const CString* fullName, const CAudioProcessContext* context, std::int32_t group, std::int32_t element,
		CAudioBufferCache* cache, bool isCopy, bool isBand);

	bool isStacked = false;
	bool isSmoothUpdate = false;
	// Its modules turn their states into the form an M/S pair set or taken away gives their
	// channels (CAudioModule::recodePairWith).
	bool recodesPairs = false;
	CString multibandFreqParam;
	CString multibandCountParam;
	CString stackParam;
	std::int32_t stackIndexShift = 0;
	bool isMultiband = false;
	bool isChannelStack = false;
	bool isTerminalWhole = false;
	bool isPrototype = false;
	bool isOutOfOrder = false;
	std::int32_t bypassStateId = 0;
	bool isCompInput = false;
	std::int32_t inputComboMode = kComboSum;
};

} // namespace zem
