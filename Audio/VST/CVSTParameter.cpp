/*
 * Stores normalised values and converts them to and from plain decimal text.
 */
#include "Audio/VST/CVSTParameter.h"

#include "Audio/VST/VSTStrings.h"
#include "Core/CString.h"

#include <cstdio>

namespace zem {

bool CVSTParameter::setNormalized(double value)
{
	const double clamped = clamp(value);
	// Compares with the value just replaced: 1.5 over a stored 1.0 clamps to 1.0, so changed is
	// not called.
	if (m_value.exchange(clamped, std::memory_order_relaxed) == clamped)
		return false;
	changed();
	return true;
}

void CVSTParameter::toString(double normalized, vst::char16* text) const
{
	char digits[32];
	std::snprintf(digits, sizeof(digits), "%.4f", clamp(normalized));
	vst::copyText16(text, 128, digits);
}

bool CVSTParameter::fromString(const vst::char16* text, double& normalized) const
{
	bool ok = false;
	const double value = vst::stringFromText16(text, 128).toDouble(&ok);
	// Text that is no number leaves the caller's value untouched.
	if (ok)
		normalized = clamp(value);
	return ok;
}

} // namespace zem
