#pragma once

#include "Audio/CAudioModule.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Blends input port 0 (dry) into the same channel of input port 1 (wet) by a half-cosine law
// of the mix fraction. The end points, and a missing second input, hand a buffer on without
// arithmetic. Audio thread.
class CModMixModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyMix = 0,
		kKeyCount = 1,
	};
	static constexpr double kUnboundMix = 0.0;
	// Below this weight the first input passes, from the upper one the second does.
	static constexpr double kFirstBelow = 1e-10;
	static constexpr double kSecondFrom = 0.9999999999;

	void regModuleParams() override;
	void updateParams() override;
	void process() override;

	// w = 0.5 - 0.5 cos(pi mix).
	static double weightFor(double mix);

	CParamSlot params[kKeyCount];
	double w = 0.0;
	bool passFirst = true;
	bool passSecond = false;
	// The channel of input port 1 with this module's channel, found at the first update.
	CAudioChannelSource* second = nullptr;
};

} // namespace zem
