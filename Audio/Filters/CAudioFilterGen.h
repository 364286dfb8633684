#pragma once

#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/Filters/CAudioFilterParams.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CBucketTable;

// A filter design of the shared definition: turns named values and a sample rate into stages.
// Generators keep no audio state; generate only reads the generator, so any number of modules
// and threads may call one at once.
class CAudioFilterGen : public CObject
{
public:
	// Appends zero or more stages to `out` (never touching the ones there) and may add to its
	// latency. With a kernel context the stages carry its kernel sets; without one (editor
	// curves) only coefficients. Missing values or a design the rate cannot hold add nothing.
	// Audio thread with a context (allocation-free once the pools are warm), any thread without.
	virtual void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const = 0;

protected:
	// The value registered under `name`; false when the name is missing or its position lies
	// outside the values.
	static bool findValue(const CAudioFilterParams& params, const char* name, double& value);
	// A new stage at the end of `out`, with the context's kernel set of `key` when there is a
	// context.
	static CAudioFilterStage* appendStage(CAudioFilterChain& out, CBucketTable* context, std::int32_t key);
	// A biquad stage with the coefficients normalised by a0.
	static void appendBiquad(CAudioFilterChain& out, CBucketTable* context, std::int32_t key, const double* b,
		const double* a);
};

} // namespace zem
