#pragma once

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

namespace zem {

class CAudioFilterSerialGenItem;

// "audio:fltgen-serial": a cascade of other generators, each "audio:fltgen-serial-item" child
// calling its generator with the values adjusted by position: value^adjust-pow × adjust.
class CAudioFilterSerialGen : public CAudioFilterGen
{
public:
	[[nodiscard]] CErrorChain* initChilds() override;
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;

	CArray<CAudioFilterSerialGenItem*> items;
};

} // namespace zem
