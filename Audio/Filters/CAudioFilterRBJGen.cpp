/*
 * Derives one biquad from a frequency, gain and bandwidth. generate fills the inputs of an
 * RBJDesign, design turns them into raw coefficients and a kind, and appendBiquad normalises them
 * under the kernel key chosen from that kind. The type is checked in init, and design treats every
 * value beyond 9 as type 10.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"
#include "Core/CErrorChain.h"

#include <cmath>
#include <numbers>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterRBJGen");

namespace {

constexpr double kHalfLn2 = 0.34657359027997264;

// Shared by types 0 to 5 and 10; the peaking, shelf and pole-radius shapes set their own
// denominators. alpha and cosW0 must be set first.
void setDenominator(CAudioFilterRBJGen::RBJDesign& d)
{
	d.a0 = 1.0 + d.alpha;
	d.a1 = -2.0 * d.cosW0;
	d.a2 = 1.0 - d.alpha;
}

} // namespace

CErrorChain* CAudioFilterRBJGen::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	type = getAttrInt("type");
	if (type < 0 || type >= kTypeCount)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.", getAttrString("type"));
	isQ = getAttrBool("is-q");
	isType2 = getAttrBool("is-type2");
	isInverted = getAttrBool("is-inverted");
	isGainQ = getAttrBool("is-gain-q");
	return nullptr;
}

void CAudioFilterRBJGen::design(std::int32_t designType, RBJDesign& d)
{
	const double c = d.cosW0;
	const double s = d.sinW0;
	const double A = d.A;
	switch (designType)
	{
	case 0:
		d.b0 = (1.0 - c) / 2.0;
		d.b1 = 1.0 - c;
		d.b2 = (1.0 - c) / 2.0;
		setDenominator(d);
		d.kind = 1;
		break;
	case 1:
		d.b0 = (1.0 + c) / 2.0;
		d.b1 = -(1.0 + c);
		d.b2 = (1.0 + c) / 2.0;
		setDenominator(d);
		d.kind = 2;
		break;
	case 2:
		d.b0 = d.alpha;
		d.b1 = 0.0;
		d.b2 = -d.alpha;
		setDenominator(d);
		d.kind = 3;
		break;
	case 3:
		d.b0 = s / 2.0;
		d.b1 = 0.0;
		d.b2 = -s / 2.0;
		setDenominator(d);
		d.kind = 3;
		break;
	case 4:
		d.b0 = 1.0;
		d.b1 = -2.0 * c;
		d.b2 = 1.0;
		setDenominator(d);
		d.kind = 4;
		break;
	case 5:
		// The numerator is the denominator in reverse order, which gives a magnitude of 1 at every
		// frequency.
		d.b0 = 1.0 - d.alpha;
		d.b1 = -2.0 * c;
		d.b2 = 1.0 + d.alpha;
		setDenominator(d);
		d.kind = 0;
		break;
	case 6:
		// At the centre the gain is (alpha A) / (alpha / A) = A * A, which is the linear gain
		// because A is its square root.
		d.b0 = 1.0 + d.alpha * A;
		d.b1 = -2.0 * c;
		d.b2 = 1.0 - d.alpha * A;
		d.a0 = 1.0 + d.alpha / A;
		d.a1 = -2.0 * c;
		d.a2 = 1.0 - d.alpha / A;
		d.kind = 0;
		break;
	case 7:
		// At DC the numerator sums to 4 A * A (1 - c) and the denominator to 4 (1 - c), so the
		// shelf gain is A * A. Type 8 mirrors this at Nyquist.
		d.b0 = A * ((A + 1.0) - (A - 1.0) * c + d.beta);
		d.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
		d.b2 = A * ((A + 1.0) - (A - 1.0) * c - d.beta);
		d.a0 = (A + 1.0) + (A - 1.0) * c + d.beta;
		d.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
		d.a2 = (A + 1.0) + (A - 1.0) * c - d.beta;
		d.kind = 0;
		break;
	case 8:
		d.b0 = A * ((A + 1.0) + (A - 1.0) * c + d.beta);
		d.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
		d.b2 = A * ((A + 1.0) + (A - 1.0) * c - d.beta);
		d.a0 = (A + 1.0) - (A - 1.0) * c + d.beta;
		d.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
		d.a2 = (A + 1.0) - (A - 1.0) * c - d.beta;
		d.kind = 0;
		break;
	case 9:
	{
		const double V = d.V;
		// The poles have radius V and angle w0; b2 works out to 1 and a2 to V * V, again a
		// reversed pair.
		d.b0 = V * V;
		d.b1 = -2.0 * V * c;
		d.b2 = V * V * ((s / V) * (s / V) + (c / V) * (c / V));
		d.a0 = 1.0;
		d.a1 = -2.0 * V * c;
		d.a2 = (s * V) * (s * V) + (V * c) * (V * c);
		d.kind = 0;
		break;
	}
	default:
		d.b0 = -c;
		d.b1 = 2.0;
		d.b2 = -c;
		setDenominator(d);
		d.kind = 0;
		break;
	}
	if (d.isInverted && (designType == 0 || designType == 1))
	{
		d.b0 = -d.b0;
		d.b1 = -d.b1;
		d.b2 = -d.b2;
	}
}

void CAudioFilterRBJGen::generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
	double sampleRate) const
{
	double f = 0.0;
	double g = 0.0;
	double bw = 0.0;
	if (!findValue(params, "freq", f) || 2.0 * f > sampleRate)
		return;
	if (!findValue(params, "gain", g) || !findValue(params, "bw", bw))
		return;
	RBJDesign d;
	const double w0 = f * (2.0 * std::numbers::pi) / sampleRate;
	d.sinW0 = std::sin(w0);
	d.cosW0 = std::cos(w0);
	d.A = std::sqrt(g);
	d.isInverted = isInverted;
	// The gain as Q takes precedence over is-q, and is-type2 matters only in the octave branch.
	// All three branches keep beta = 2 sqrt(A) alpha, which the shelves rely on.
	if (isGainQ)
	{
		d.V = g;
		d.alpha = d.sinW0 / (2.0 * g);
		d.beta = std::sqrt(d.A) * d.sinW0 / g;
	}
	else if (isQ)
	{
		d.V = bw;
		d.alpha = d.sinW0 / (2.0 * bw);
		d.beta = std::sqrt(d.A) * d.sinW0 / bw;
	}
	else
	{
		d.V = bw;
		// One octave gives x = 0.347. At a quarter of the sample rate the w0 / sin w0 factor is
		// 1.571, so x = 0.544 and alpha = 0.572; without it alpha is 0.354.
		double x = bw * kHalfLn2;
		if (!isType2)
			x = x * w0 / d.sinW0;
		d.alpha = std::sinh(x) * d.sinW0;
		d.beta = 2.0 * d.alpha * std::sqrt(d.A);
	}
	design(type, d);
	const double b[3] = {d.b0, d.b1, d.b2};
	const double a[3] = {d.a0, d.a1, d.a2};
	// Kinds 0 to 3 are offsets from kKeyBiquad, so those four keys must stay consecutive and in
	// this order.
	const std::int32_t key = d.kind >= 0 && d.kind <= 3 ? CMIRVOFilterWorkspace::kKeyBiquad + d.kind
														: CMIRVOFilterWorkspace::kKeyBiquadNotch;
	appendBiquad(out, context, key, b, a);
}

} // namespace zem
