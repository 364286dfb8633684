#pragma once

#include "Audio/CAudioVizData.h"

namespace zem {

// The two readings of a level meter; their scale is the meter module's.
class CAudioVizDataMeter : public CAudioVizData
{
public:
	CAudioVizDataMeter() { type = kMeter; }

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	void assignFrom(const CAudioVizData& other) override;

	double level = 0.0;
	// The held peak, or the held minimum of a gain-reduction meter.
	double peak = 0.0;
};

} // namespace zem
