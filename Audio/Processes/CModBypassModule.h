#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDenormalNoise.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Bypass and group solo of one channel: hands on input port 0 (processing), the same channel
// of input port 1 (bypassed signal), or noise when the channel is switched off (bypass without
// a second input, or another group soloed). Audio thread.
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
};

} // namespace zem
