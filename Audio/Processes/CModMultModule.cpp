/*
 * Combines two channels sample by sample through a function chosen once at init. The update finds
 * the second channel on its first run, and each block then runs the chosen kernel into an acquired
 * output.
 */
#include "Audio/Processes/CModMultModule.h"

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CBlockArithmetic.h"

#include <cmath>
#include <limits>

namespace zem {

void CModMultModule::multiply(const double* a, const double* b, double* output, std::int32_t count)
{
	CBlockArithmetic::multiply(a, b, output, count);
}

void CModMultModule::multiplyInverted(const double* a, const double* b, double* output, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		output[i] = (1.0 - b[i]) * a[i];
}

void CModMultModule::divide(const double* a, const double* b, double* output, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
	{
		// Written as a comparison (false for NaN) so that the loop vectorises.
		const double q = a[i] / b[i];
		// 1.0 / 0.0 is infinite and 0.0 / 0.0 is NaN; both fail the test and store 0.
		output[i] = std::fabs(q) <= std::numeric_limits<double>::max() ? q : 0.0;
	}
}

void CModMultModule::init()
{
	// The inverted product wins when both attributes are set, and without an owner the plain
	// product is used.
	const CAudioProcessDefBase* definition = owner != nullptr ? owner->definition : nullptr;
	if (definition != nullptr && definition->getAttrBool("is-inverted"))
		kernel = &multiplyInverted;
	else if (definition != nullptr && definition->getAttrBool("is-division"))
		kernel = &divide;
	else
		kernel = &multiply;
}

void CModMultModule::updateParams()
{
	if (isFirstUpdate && owner != nullptr)
		second = findPortInput(1);
}

void CModMultModule::process()
{
	if (outputCount < 1)
		return;
	double* a = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	const double* b = second != nullptr ? second->buffer : nullptr;
	if (a == nullptr || b == nullptr)
	{
		// Without a first buffer the result is null, even when the second input has samples.
		outputs[0].buffer = shareBuffer(a);
		return;
	}
	double* output = acquireOutput();
	kernel(a, b, output, frames);
	outputs[0].buffer = output;
}

} // namespace zem
