#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDenormalNoise.h"
#include "Audio/Processes/CRoutingBridge.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Bypass and group solo of one channel: hands on input port 0 (processing), the same channel
// of input port 1 (bypassed signal), or noise when the channel is switched off (bypass without
// a second input, or another group soloed). With a second input it carries the processed sound
// over a change of channel routing (CRoutingBridge). Audio thread.
class CModBypassModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyEnable = 0,
		// Read for every group (element 0): a group is soloed when its value is on.
		kKeyGroupSolo = 1,
		kKeyCount = 2,
	};

	void regModuleParams() override;
	void init() override;
	void reset() override;
	void takeOverFrom(const CAudioModule& replaced) override;
	void updateParams() override;
	void process() override;

	// Whether any group with values has its solo on, and whether `ownGroup` is one of them.
	static void readSolo(const CParamSlot& slot, std::int32_t ownGroup, bool& any, bool& own);

	CParamSlot params[kKeyCount];
	bool passFirst = true;
	bool isNoise = false;
	// The channel of input port 1 with this module's channel, found at the first update.
	CAudioChannelSource* second = nullptr;
	CDenormalNoise noise;
	CRoutingBridge bridge;
	// The instance's count of routing changes this module has answered, and the slice it last ran
	// in (a neighbour that ran before it in the same slice has remembered that block already).
	std::uint64_t seenRoutingChanges = 0;
	std::uint64_t lastSlice = 0;
	bool hasSeenRouting = false;

private:
	// The processed block, carried over from the old routing's sound while a change comes in.
	double* processedBlock();
	void startBridge(const CAudioEnv& env);
	// The module of the other channel of this channel's stereo pair, in the same terminal.
	CModBypassModule* neighbour() const;
};

} // namespace zem
