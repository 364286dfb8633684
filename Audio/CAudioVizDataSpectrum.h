#pragma once

#include "Audio/CAudioVizData.h"
#include "Core/CBuffer.h"

namespace zem {

// One magnitude spectrum: blockSize / 2 + 1 bin values. Up to 8 values live inside the object.
class CAudioVizDataSpectrum : public CAudioVizData
{
public:
	CAudioVizDataSpectrum() { type = kSpectrum; }
	CAudioVizDataSpectrum(const CAudioVizDataSpectrum& other);

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const override;
	[[nodiscard]] CErrorChain* load(CInputStream& stream) override;
	// Keeps this packet's array when it is large enough, so a pooled packet never reallocates
	// for a source of its own size.
	void assignFrom(const CAudioVizData& other) override;

	CBuffer<double> values;
	double sampleRate = 0.0;
	std::int32_t blockSize = 0;
	// 0 "RT Avg", 1 "Max", 2 "Avg", 3 "RT Max", 4 "RT Sigma".
	std::int32_t spectrumType = 0;
	double timeSpan = 0.0;
	// 0 "Hann", 1 "Blackman", 2 "Hi-Res", 3 "Dome".
	std::int32_t window = 0;
};

} // namespace zem
