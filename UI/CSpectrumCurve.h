#pragma once

#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Other/CPixelOp.h"

#include <cstdint>

namespace zem {

class CAudioVizDataSpectrum;

// The record through which a spectrum view turns the latest packets of its channels into one
// curve: the channels merged, optionally smoothed over a fractional-octave window, sampled at
// the columns of the visible part on a logarithmic frequency axis, tilted, mapped to rows and
// aligned. The view fills the inputs and reads points; the arrays only grow, so updates after
// the first allocate nothing. Main thread.
class CSpectrumCurve
{
public:
	static constexpr std::int32_t kMaxSmoothing = 15;
	// Level of a bin or column without data.
	static constexpr double kSilentDb = -300.0;

	CSpectrumCurve() = default;
	~CSpectrumCurve();
	CSpectrumCurve(const CSpectrumCurve&) = delete;
	CSpectrumCurve& operator=(const CSpectrumCurve&) = delete;

	// Recomputes points from the inputs. useColumnMax: wide columns show the highest bin they
	// cover; toWindow: points in window pixels. The view always passes both.
	void update(bool useColumnMax = true, bool toWindow = true);
	// Builds merged (dB), magnitudes, sampleRate and binCount from the channels with data.
	void mergeChannels();
	// The level (dB) that point i shows on the level axis; -300 outside the points.
	double levelAtPoint(std::int32_t i) const;

	// Inputs, written by the view.
	CPtrList<CAudioVizDataSpectrum> packets;
	CArray<bool> hasData;
	double slope = 0.0;
	std::int32_t smoothing = 0;
	std::int32_t offsetMode = 0;
	bool alignZero = false;
	double freqLeft = 0.0;
	double freqRight = 0.0;
	std::int32_t columns = 0;
	double levelMin = 0.0;
	double levelMax = 0.0;
	double gainShift = 0.0;
	double originX = 0.0;
	double top = 0.0;
	double bottom = 0.0;

	// Results.
	CArray<CPixelPoint> points;
	double sampleRate = 0.0;
	std::int32_t binCount = 0;
	CAudioVizDataSpectrum* merged = nullptr;
	CArray<double> magnitudes;
	CArray<double> smoothed;
	CArray<double> tilt;

private:
	struct CTiltInputs
	{
		double slope = 0.0;
		double freqLeft = 0.0;
		double freqRight = 0.0;
		std::int32_t blockSize = 0;
		bool alignZero = false;
	};

	static void toDecibels(const double* in, double* out, std::int32_t count);
	void updateTilt(double ratio);
	void smooth(std::int32_t index);
	double windowEstimate(double lo, double hi, std::int32_t j0) const;
	double sampledEstimate(double lo, double hi) const;
	double binPosition(double frequency) const { return frequency * 2.0 * binCount / sampleRate; }
	// 1 / (levelMax - levelMin), or 1 for an empty range.
	double levelScale() const;
	void alignPoints();

	CTiltInputs tiltCache;
};

// Monotone cubic through s at position x (a Hermite segment whose slopes never overshoot).
double spectrumCubicAt(const double* s, std::int32_t length, double x);

} // namespace zem
