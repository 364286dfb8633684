/*
 * Gives generators their shared steps for reading a named value and adding a stage. appendBiquad
 * builds on appendStage, which attaches a kernel set only when a workspace can be acquired from
 * the context.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"

namespace zem {

bool CAudioFilterGen::findValue(const CAudioFilterParams& params, const char* name, double& value)
{
	if (params.names == nullptr || params.values == nullptr)
		return false;
	const std::int32_t* position = params.names->findValue(CString(name));
	// On failure value keeps what the caller put there.
	if (position == nullptr || *position < 0 || *position >= params.valueCount)
		return false;
	value = params.values[*position];
	return true;
}

CAudioFilterStage* CAudioFilterGen::appendStage(CAudioFilterChain& out, CBucketTable* context, std::int32_t key)
{
	CAudioFilterStage* stage = out.appendStage();
	if (CMIRVOFilterWorkspace* workspace = CMIRVOFilterWorkspace::acquire(context))
		stage->kernelSet = workspace->kernelSet(key);
	return stage;
}

void CAudioFilterGen::appendBiquad(CAudioFilterChain& out, CBucketTable* context, std::int32_t key, const double* b,
	const double* a)
{
	CAudioFilterStage* stage = appendStage(out, context, key);
	for (int i = 0; i < 3; ++i)
		stage->coeffA.add(b[i] / a[0]);
	// Dividing by a0 leaves an implied a0 of 1, so coeffB holds a1 and a2 alone.
	stage->coeffB.add(a[1] / a[0]);
	stage->coeffB.add(a[2] / a[0]);
}

} // namespace zem
