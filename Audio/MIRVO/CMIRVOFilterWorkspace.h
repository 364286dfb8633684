#pragma once

#include "Audio/MIRVO/CMIRVOContextWorkspace.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CBucketTable;

// The kernel sets of one kernel context, by key, shared by every generator and filter stage
// that designs with the context. Keys: 1–8 half-band of 1–8 sections per branch, 9 one-pole
// low-pass, 10 one-pole high-pass, 16 gain-normalised one-pole high-pass, 11 general biquad,
// 12 biquad low-pass, 13 high-pass, 14 band-pass, 15 notch. Used by the context's thread.
class CMIRVOFilterWorkspace : public CMIRVOContextWorkspace
{
public:
	enum : std::int32_t
	{
		kKeyOnePoleLowPass = 9,
		kKeyOnePoleHighPass = 10,
		kKeyBiquad = 11,
		kKeyBiquadLowPass = 12,
		kKeyBiquadHighPass = 13,
		kKeyBiquadBandPass = 14,
		kKeyBiquadNotch = 15,
		kKeyOnePoleScaledHighPass = 16,
	};

	explicit CMIRVOFilterWorkspace(CBucketTable* context) : owner(context) {}

	// The context's workspace under key 65535, made on first use.
	static CMIRVOFilterWorkspace* acquire(CBucketTable* context);
	// The set of a key, filled on first use; null for a key outside the table.
	const MIRVOKernelSet* kernelSet(std::int32_t key);
	// The records a key stands for; false for a key outside the table.
	static bool describeKernelSet(std::int32_t key, MIRVOKernelSet& set);

	CTreeMap<std::int32_t, MIRVOKernelSet> kernelSets;
	CBucketTable* owner;
};

} // namespace zem
