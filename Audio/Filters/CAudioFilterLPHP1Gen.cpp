/*
 * Computes a one-pole low-pass or high-pass from a cutoff and adds it as one stage with two
 * feed-forward coefficients and one feedback coefficient. init validates the type, which generate
 * then uses to index its key table without a further check.
 */
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"
#include "Core/CErrorChain.h"

#include <cmath>
#include <numbers>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterLPHP1Gen");

namespace {

// 10^(-3/20).
constexpr double kMinus3dB = 0.7079457843841379;

} // namespace

CErrorChain* CAudioFilterLPHP1Gen::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	type = getAttrInt("type");
	if (type < 0 || type >= kTypeCount)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.", getAttrString("type"));
	return nullptr;
}

void CAudioFilterLPHP1Gen::generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
	double sampleRate) const
{
	double f = 0.0;
	if (!findValue(params, "freq", f) || 2.0 * f > sampleRate)
		return;
	const double w = f * (2.0 * std::numbers::pi) / sampleRate;
	const double c = std::cos(w);
	// The factor of y[n] = e x[n] + (1 - e) y[n-1] that is 3 dB down at f.
	const double e = c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
	// The feedback coefficient is stored with the sign it has in the denominator 1 + p z^-1, so
	// the pole lies at 1 - e. At a quarter of the sample rate c = 0, e = 0.732 and p = -0.268.
	const double p = e - 1.0;
	static constexpr std::int32_t kKeys[kTypeCount] = {CMIRVOFilterWorkspace::kKeyOnePoleLowPass,
		CMIRVOFilterWorkspace::kKeyOnePoleHighPass, CMIRVOFilterWorkspace::kKeyOnePoleScaledHighPass};
	CAudioFilterStage* stage = appendStage(out, context, kKeys[type]);
	if (type == 0)
	{
		stage->coeffA.add(e);
		// The zero keeps two entries in coeffA for every type.
		stage->coeffA.add(0.0);
	}
	else
	{
		double G = 1.0;
		if (type == 2)
		{
			// The reciprocal of the plain high-pass's magnitude at f, times -3 dB.
			const double s = std::sin(w);
			// Squared magnitudes of (1 - e) + p z^-1 and 1 + p z^-1 at f. For e = 0.732 and c = 0
			// their ratio is 0.134, so G is about 1.93.
			const double numerator = (c * p + 1.0 - e) * (c * p + 1.0 - e) + (p * s) * (p * s);
			const double denominator = (c * p + 1.0) * (c * p + 1.0) + (p * s) * (p * s);
			G = kMinus3dB / std::sqrt(numerator / denominator);
		}
		stage->coeffA.add(type == 2 ? (1.0 - e) * G : 1.0 - e);
		stage->coeffA.add(type == 2 ? (e - 1.0) * G : e - 1.0);
	}
	stage->coeffB.add(p);
}

} // namespace zem
