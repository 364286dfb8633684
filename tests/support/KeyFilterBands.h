#pragma once

#include "support/CompressorInstance.h"

#include <cmath>
#include <string>

namespace zem_test {

// Three of the five key-filter bands set on the engine: a 12 dB high-pass at 120 Hz, a +9 dB
// presence peak at 2.5 kHz and a -6 dB high shelf at 9 kHz (internal units: linear gains); the
// other two stay as they are.
inline void setThreeKeyFilterBands(CCompressorInstance& instance)
{
	const std::string eq = "modKespCompressor.eq-params.";
	const double bands[3][4] = {{5.0, 120.0, 1.0, 1.0}, {1.0, 2500.0, std::pow(10.0, 9.0 / 20.0), 1.0}, {3.0, 9000.0, std::pow(10.0, -6.0 / 20.0), 1.0}};
	for (int b = 0; b < 3; ++b)
	{
		instance.setElement(eq + "mode", b, bands[b][0]);
		instance.setElement(eq + "freq", b, bands[b][1]);
		instance.setElement(eq + "gain", b, bands[b][2]);
		instance.setElement(eq + "bw", b, bands[b][3]);
	}
}

} // namespace zem_test
