/*
 * Turns a centre frequency, gain and bandwidth into one biquad through one of three closed-form
 * designs. generate converts the frequency to cycles per sample, picks the gains at DC, band edge
 * and peak for the type, and hands the result to appendBiquad, which normalises it. The designs
 * work on squared gains and first find the analogue prototype's gain at Nyquist, then fit the
 * digital coefficients to it.
 */
#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include "Audio/MIRVO/CMIRVOFilterWorkspace.h"
#include "Core/CErrorChain.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Filters/CAudioFilterMagnusGen");

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358;
constexpr double kTwoPi2 = 19.739208802178716;
constexpr double kPi4 = 97.40909103400243;
// The single-precision values of 0.49 and 0.48.
constexpr double kMaxCentre = 0.49000000953674316;
constexpr double kMaxEdge = 0.47999998927116394;

double square(double x)
{
	return x * x;
}

} // namespace

CErrorChain* CAudioFilterMagnusGen::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	type = getAttrInt("type");
	if (type < 0 || type >= kTypeCount)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.", getAttrString("type"));
	return nullptr;
}

CAudioFilterMagnusGen::CBiquad CAudioFilterMagnusGen::magnusDesignP(double G0, double f1, double GB, double fc, double G)
{
	// tan(pi fc) has its pole at fc = 0.5, and a centre at Nyquist would make G1s equal Gs, so the
	// centre is held below it. The edge has its own, lower limit and so stays under a clamped
	// centre.
	fc = std::min(fc, kMaxCentre);
	f1 = std::min(f1, kMaxEdge);
	const double w1s = square(2.0 * kPi * f1);
	const double w0s = square(2.0 * kPi * fc);
	const double G0s = G0 * G0;
	const double GBs = GB * GB;
	const double Gs = G * G;
	const double D = Gs - G0s;
	const double t3 = (GBs - Gs) * w1s * (w0s * w0s + kPi4);
	const double t8 = D * w0s * w1s * kTwoPi2;
	const double t1 = (G0s - GBs) * kPi2 * (w1s * w1s + w0s * w0s);
	// The squared prototype gain at Nyquist, a weighted mean of Gs, GBs and G0s with signed
	// weights. For G0 = 1, GB = 2, G = 4, fc = 0.25 and f1 = 0.25 / sqrt(2) it is about 1.79, a
	// gain of 1.34.
	const double G1s = (t1 * Gs + GBs * t8 + t3 * G0s) / (t8 + t1 + t3);
	const double G1 = std::sqrt(G1s);
	const double tw = std::tan(kPi * fc);
	// The tangent of the squared angle over 2π, as the design has always computed it.
	const double T = std::tan(w0s * 0.15915494309189535);
	const double r = 1.0 / (T * T * D);
	// T * T cancels against r here, which leaves q = sqrt((Gs - G1s) / D).
	const double q = std::fabs(T * T * r) * std::sqrt((Gs - G1s) * D);
	const double tw2 = tw * tw;
	const double W2 = q * tw2;
	const double u = r * (G0s - G1s);
	const double X = -2.0 - u * tw2 + 2.0 * q;
	const double A = std::sqrt(X) * std::fabs(tw);
	const double B = std::sqrt(tw2 * G1s * X + (2.0 * (G0 - G1) * G1 - u * D * W2) * W2);
	// At z = 1 the sums are 4 W2 G0 over 4 W2, a gain of G0; at z = -1 they are 4 G1 over 4, a
	// gain of G1. A and B drop out of both, so they shape the peak and width without moving the
	// end points.
	return CBiquad{W2 * G0 + G1 + B, 2.0 * (W2 * G0 - G1), W2 * G0 + G1 - B, W2 + 1.0 + A, 2.0 * W2 - 2.0, W2 + 1.0 - A};
}

CAudioFilterMagnusGen::CBiquad CAudioFilterMagnusGen::magnusDesignQ(double G0, double f1, double GB, double fc, double G)
{
	double u0 = std::min(2.0 * fc, 0.99);
	double u1 = std::min(2.0 * f1, 0.98);
	// A centre at exactly a quarter of the sample rate makes X0 equal Gs, and k would divide by
	// zero. Both frequencies shrink by the same factor to keep their ratio: at 48000 Hz a centre
	// of 12000 Hz is designed at 11880 Hz.
	if (std::fabs(u0 - 0.5) < 0.01)
	{
		u0 *= 0.99;
		u1 *= 0.99;
	}
	const double G0s = G0 * G0;
	const double GBs = GB * GB;
	const double Gs = G * G;
	const double u0s = u0 * u0;
	const double u1s = u1 * u1;
	const double u04 = u0s * u0s;
	const double u14 = u1s * u1s;
	const double P = (Gs - GBs) * u1s;
	const double Pn = P * (u04 + 1.0);
	const double M = (GBs - G0s) * (u14 + u04);
	const double Dd = G0s - Gs;
	const double R = u1s * Dd * 2.0 * u0s;
	const double Ph = P * (4.0 * u04 + 0.25);
	const double M2 = M + R;
	// X0 is the squared prototype gain at a quarter of the sample rate and X1 the one at Nyquist;
	// they differ only in the weight Ph or Pn.
	const double X0 = (GBs * R + Gs * M + Ph * G0s) / (M2 + Ph);
	const double X1 = (Pn * G0s + GBs * R + Gs * M) / (M2 + Pn);
	const double d = X1 - Gs;
	const double k = 1.0 / ((X0 - Gs) * d);
	const double tw2 = square(std::tan(kPi * u0 / 2.0));
	// With GB between G0 and G, Dd and d share a sign for a boost and for a cut alike, so the root
	// is real.
	const double sigma = std::sqrt(Dd / d);
	const double m = std::sqrt(X1) * sigma;
	const double dt = d * tw2;
	const double E1 = (G0s - X0) * tw2 * dt + (X1 - X0) * Dd;
	const double E2 = -Dd * 2.0 * dt;
	const double E3 = (X0 - Gs) * sigma * 2.0 * dt;
	const double B = std::sqrt(k * (std::sqrt(X1) * G0 * E3 + Gs * E1 + X0 * E2));
	const double A = std::sqrt(k * (E3 + E1 + E2));
	return CBiquad{tw2 * G0 + m + B, 2.0 * (tw2 * G0 - m), tw2 * G0 + m - B, sigma + tw2 + A, 2.0 * (tw2 - sigma),
		sigma + tw2 - A};
}

CAudioFilterMagnusGen::CBiquad CAudioFilterMagnusGen::magnusDesignO(double G0, double G, double GB, double fc, double df)
{
	const double w0 = 2.0 * kPi * fc;
	const double dw = 2.0 * kPi * df;
	const double G0s = G0 * G0;
	const double GBs = GB * GB;
	const double Gs = G * G;
	// Absolute differences let the same formulas serve a boost and a cut.
	const double F = std::fabs(Gs - GBs);
	const double F00 = std::fabs(GBs - G0s);
	const double edge = square(w0 * w0 - kPi2);
	// Both weights are non-negative, so G1s stays between G0s and Gs.
	const double G1s = (F * edge * G0s + F00 * kPi2 * dw * dw * Gs) / (F * edge + F00 * kPi2 * dw * dw);
	const double G1 = std::sqrt(G1s);
	const double F11 = std::fabs(GBs - G1s);
	const double G00 = std::fabs(Gs - G0s);
	const double G11 = std::fabs(Gs - G1s);
	const double F01 = std::fabs(GBs - G0 * G1);
	const double G01 = std::fabs(Gs - G0 * G1);
	const double W2 = square(std::tan(kPi * fc)) * std::sqrt(G11 / G00);
	const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(kPi * df);
	const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
	const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
	const double A = std::sqrt((C + D) / F);
	const double B = std::sqrt((Gs * C + GBs * D) / F);
	return CBiquad{G1 + G0 * W2 + B, -2.0 * (G1 - G0 * W2), G1 + G0 * W2 - B, 1.0 + W2 + A, 2.0 * W2 - 2.0, 1.0 + W2 - A};
}

void CAudioFilterMagnusGen::generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
	double sampleRate) const
{
	double f = 0.0;
	double g = 0.0;
	double bw = 0.0;
	if (!findValue(params, "freq", f) || sampleRate < 2.0 * f)
		return;
	if (!findValue(params, "gain", g) || !findValue(params, "bw", bw))
		return;
	const double fn = f / sampleRate;
	// At 0 dB the peaking engines would divide by zero.
	const double gp = std::fabs(g - 1.0) < 0.001 ? 0.999 : g;
	// Half the bandwidth lies below the centre on a log scale: one octave around 1000 Hz puts the
	// lower edge near 707 Hz.
	const double lowerEdge = fn * std::exp2(-bw / 2.0);
	const double halfPower = std::sqrt(0.5);
	CBiquad z{};
	switch (type)
	{
	case 0:
		z = magnusDesignP(1.0, lowerEdge, std::sqrt(gp), fn, gp);
		break;
	case 1:
		z = magnusDesignQ(1.0, lowerEdge, std::sqrt(gp), fn, gp);
		break;
	case 2:
		// The band-edge gain is the square root of the peak gain, half of it in dB: a gain of 4
		// has its edges at 2.
		z = magnusDesignO(1.0, gp, std::sqrt(gp), fn, fn * (std::exp2(bw / 2.0) - std::exp2(-bw / 2.0)));
		break;
	case 3:
		z = magnusDesignP(0.0, lowerEdge, halfPower, fn, 1.0);
		// Scaling the numerator alone sets the level and leaves the poles in place.
		z.b0 *= g;
		z.b1 *= g;
		z.b2 *= g;
		break;
	case 4:
		z = magnusDesignQ(0.0, lowerEdge, halfPower, fn, 1.0);
		break;
	default:
	{
		const double centre = std::min(fn, 0.5);
		// The upper edge stops at Nyquist: a centre of 0.4 with one octave would reach 0.566, so
		// df is 0.5 - 0.283 = 0.217.
		const double df = std::min(std::exp2(bw / 2.0) * centre, 0.5) - std::exp2(-bw / 2.0) * centre;
		z = magnusDesignO(0.0, 1.0, halfPower, centre, df);
		break;
	}
	}
	const double b[3] = {z.b0, z.b1, z.b2};
	const double a[3] = {z.a0, z.a1, z.a2};
	appendBiquad(out, context, CMIRVOFilterWorkspace::kKeyBiquad, b, a);
}

} // namespace zem
