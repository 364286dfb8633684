/*
 * Estimates how far a compressor lowers four probe levels and returns the gain that makes up for
 * it. computeElement gathers the settings, and makeUpGain does the arithmetic without keeping
 * state.
 */
#include "Audio/ParamFilters/CAudioParamFilterAComp.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

// 20·log10 of 0.05, 0.25, 0.75 and 0.95.
constexpr double kProbeLevels[] = {-26.020599913279625, -12.041199826559248, -2.498774732165999, -0.44552789422304506};
// ln(10) / 20: decibels to the exponent of a factor.
constexpr double kNepersPerDecibel = 0.11512925464970228;
constexpr double kPi = 3.14159265358979323846;

} // namespace

double CAudioParamFilterAComp::makeUpGain(double threshold, double ratio, double knee, double attack, double release)
{
	// A ratio above 1 is worked out as its reciprocal, 4 like 0.25, and the final gain is
	// inverted.
	const double e = ratio > 1.0 ? 1.0 / ratio : ratio;
	// Slopes near 0 are held at -0.0001, which keeps tan(phi) below finite.
	const double slope = e > 0.9999 ? -(1.0 - 0.9999) : (e > 0.002 ? -(1.0 - e) : -1.0);
	const double phi = (kPi - std::atan(-slope)) * 0.5;
	// Slope -0.75 with knee 6 gives f = -3, h = -9 and l = 2.4, where arc and line meet at -1.8
	// dB.
	const double f = -0.5 * knee;
	const double h = f * std::tan(phi);
	const double l = f - h * std::sin(2.0 * phi);
	double squares = 0.0;
	for (double level : kProbeLevels)
	{
		const double x = level - threshold;
		double y = 0.0;
		if (f >= x)
			y = 0.0;
		else if (x >= l)
			y = slope * x;
		else
			y = h + std::sqrt(h * h - (x - f) * (x - f)); // the soft knee's arc between the two lines
		const double factor = std::exp(y * kNepersPerDecibel);
		squares += factor * factor;
	}
	const double mean = squares * 0.25;
	// An attack of 0.05 s or more gives weight 0, hence a gain of 1.
	const double weight = (1.0 - std::sqrt(std::min(1.0, attack / 0.05))) * (attack > release ? release / attack : 1.0);
	const double gain = weight / std::sqrt(mean) + (1.0 - weight);
	return ratio > 1.0 ? 1.0 / gain : gain;
}

int CAudioParamFilterAComp::computeElement(std::int32_t group, std::int32_t element, double* out) const
{
	if (sourceCount() >= 6 && source(5, group, element, 1.0) < 0.5)
	{
		out[0] = 1.0;
		return 1;
	}
	out[0] = makeUpGain(source(0, group, element, 0.0), source(1, group, element, 1.0), source(2, group, element, 6.0),
		source(3, group, element, 0.005), source(4, group, element, 0.15));
	return 1;
}

} // namespace zem
