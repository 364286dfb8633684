#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zem {

// "audio:fltgen-lphp1": first-order filters 3 dB down at "freq": 0 low-pass, 1 high-pass,
// 2 high-pass scaled to exactly -3 dB at "freq".
class CAudioFilterLPHP1Gen : public CAudioFilterGen
{
public:
	static constexpr std::int32_t kTypeCount = 3;

	[[nodiscard]] CErrorChain* init() override;
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;

	std::int32_t type = 0;
};

} // namespace zem
