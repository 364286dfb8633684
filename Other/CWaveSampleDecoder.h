#pragma once

#include <cstdint>

namespace zem {

// How stored samples look: enough to turn one channel of interleaved frames into doubles.
struct CWaveSampleLayout
{
	bool isFloat = false;
	int physicalBitDepth = 16;
	bool isLittleEndian = true;
	bool isUnsigned8Bit = true;
};

// Stored sample values to doubles with full scale -1.0 to 1.0. Integers are scaled by
// 2^-(container bits - 1) whatever their significant bits, so every value is exact; floats
// are delivered unscaled and unclipped.
class CWaveSampleDecoder
{
public:
	// Decodes `count` samples of one channel: the first at `source`, the next `frameBytes` further.
	static void decodeChannel(
		const CWaveSampleLayout& layout, const std::uint8_t* source, int frameBytes, int count, double* destination);
};

} // namespace zem
