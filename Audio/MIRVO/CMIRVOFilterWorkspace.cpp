/*
 * Turns an integer key into a filter's init, update and process kernel records, together with the
 * size of its state and the place of its memories, and caches the result per context. Callers get
 * the workspace from acquire and then ask kernelSet, which searches its map first and calls
 * describeKernelSet only on a miss. describeKernelSet is static and leaves the cache alone, so it
 * also works without a context.
 */
#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"

#include "Audio/CBucketTable.h"
#include "Audio/MIRVO/MIRVOBiquadState.h"
#include "Audio/MIRVO/MIRVOKernels.h"
#include "Audio/MIRVO/MIRVOOnePoleState.h"
#include "Core/CZemMemAllocator.h"

#include <cstddef>

namespace zem {

namespace {

constexpr std::int32_t kMaxHalfBandSections = 8;
constexpr std::int32_t kOnePoleStateBytes = static_cast<std::int32_t>(sizeof(MIRVOOnePoleState));
constexpr std::int32_t kBiquadStateBytes = static_cast<std::int32_t>(sizeof(MIRVOBiquadState));

} // namespace

CMIRVOFilterWorkspace* CMIRVOFilterWorkspace::acquire(CBucketTable* context)
{
	if (context == nullptr)
		return nullptr;
	auto* workspace = static_cast<CMIRVOFilterWorkspace*>(context->findWorkspace(CBucketTable::kFilterWorkspaceKey));
	if (workspace == nullptr)
	{
		workspace = zemNew<CMIRVOFilterWorkspace>(context);
		context->setWorkspace(CBucketTable::kFilterWorkspaceKey, workspace);
	}
	return workspace;
}

bool CMIRVOFilterWorkspace::describeKernelSet(std::int32_t key, MIRVOKernelSet& set)
{
	if (key >= 1 && key <= kMaxHalfBandSections)
	{
		// The half-band update is its init: new coefficients restart the sections. The memories
		// follow the 2K coefficients: branch B's previous output, then the (A, B) pairs of the
		// K + 1 signals per phase (MIRVOHalfBandState).
		const MIRVOKernelInfo* pair = &MIRVOHalfBandTable[2 * (key - 1)];
		// Key 5 takes records 8 and 9, 480 bytes of state and 25 doubles of memory from byte 80:
		// one previous output plus 2 phases x 6 signals x 2 lanes.
		set = MIRVOKernelSet{&pair[0], &pair[0], &pair[1], 80 * (key + 1), 16 * key, 1 + 4 * (key + 1)};
		return true;
	}
	switch (key)
	{
	case kKeyOnePoleLowPass:
	case kKeyOnePoleHighPass:
	case kKeyOnePoleScaledHighPass:
	{
		const std::int32_t process = key == kKeyOnePoleLowPass ? 2 : key == kKeyOnePoleHighPass ? 3 : 4;
		set = MIRVOKernelSet{&MIRVOOnePoleTable[0], &MIRVOOnePoleTable[1], &MIRVOOnePoleTable[process], kOnePoleStateBytes,
			static_cast<std::int32_t>(offsetof(MIRVOOnePoleState, z)), 1};
		return true;
	}
	case kKeyBiquad:
	case kKeyBiquadLowPass:
	case kKeyBiquadHighPass:
	case kKeyBiquadBandPass:
	case kKeyBiquadNotch:
		// Keys 11 to 15 pick records 2 to 6 (14 gives 5), so the table has to follow the key
		// order. The four memories are w1, w2, m1 and m2.
		set = MIRVOKernelSet{&MIRVOBiquadTable[0], &MIRVOBiquadTable[1], &MIRVOBiquadTable[2 + key - kKeyBiquad],
			kBiquadStateBytes, static_cast<std::int32_t>(offsetof(MIRVOBiquadState, w1)), 4};
		return true;
	default:
		return false;
	}
}

const MIRVOKernelSet* CMIRVOFilterWorkspace::kernelSet(std::int32_t key)
{
	if (const MIRVOKernelSet* found = kernelSets.findValue(key))
		return found;
	// Filled outside the map first, so that an unknown key returns null without leaving an entry
	// behind.
	MIRVOKernelSet set;
	if (!describeKernelSet(key, set))
		return nullptr;
	MIRVOKernelSet& stored = kernelSets.findOrInsert(key)->value;
	stored = set;
	return &stored;
}

} // namespace zem
