/*
 * Turns one channel of interleaved stored samples into doubles. decodeChannel picks the byte
 * order, decodeOrdered the sample format, and decodeLoop then runs with that format's load fixed
 * at compile time, so the layout is examined once per call and not per sample.
 */
#include "Other/CWaveSampleDecoder.h"

#include <bit>

namespace zem {

namespace {

// Gathers the value byte by byte, so the source needs no alignment and the host's byte order does
// not matter. The bytes 12 34 (hex) give 0x3412 little-endian and 0x1234 big-endian.
template <int Bytes, bool LittleEndian>
inline std::uint64_t loadUnsigned(const std::uint8_t* p)
{
	std::uint64_t value = 0;
	for (int i = 0; i < Bytes; ++i)
	{
		const int shift = LittleEndian ? 8 * i : 8 * (Bytes - 1 - i);
		value |= static_cast<std::uint64_t>(p[i]) << shift;
	}
	return value;
}

// Sign-extends the Bytes-wide value and scales it so that the container's full scale is 1.0.
template <int Bytes, bool LittleEndian>
struct CSignedInteger
{
	static double load(const std::uint8_t* p)
	{
		constexpr int bits = 8 * Bytes;
		const std::uint64_t raw = loadUnsigned<Bytes, LittleEndian>(p);
		// Moves the sample's sign bit to bit 63, then shifts back arithmetically to copy it down:
		// 24-bit 0xFFFFFF becomes -1, and 0x800000 becomes -8388608, which scales to -1.0.
		const std::int64_t value = static_cast<std::int64_t>(raw << (64 - bits)) >> (64 - bits);
		return static_cast<double>(value) * (1.0 / static_cast<double>(std::int64_t(1) << (bits - 1)));
	}
};

struct CUnsignedByte
{
	// The midpoint 128 is silence: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
	static double load(const std::uint8_t* p) { return (static_cast<int>(*p) - 128) * (1.0 / 128.0); }
};

template <bool LittleEndian>
struct CFloat32
{
	static double load(const std::uint8_t* p)
	{
		return std::bit_cast<float>(static_cast<std::uint32_t>(loadUnsigned<4, LittleEndian>(p)));
	}
};

template <bool LittleEndian>
struct CFloat64
{
	static double load(const std::uint8_t* p) { return std::bit_cast<double>(loadUnsigned<8, LittleEndian>(p)); }
};

template <typename Sample>
void decodeLoop(const std::uint8_t* source, int frameBytes, int count, double* destination)
{
	for (int i = 0; i < count; ++i, source += frameBytes)
		destination[i] = Sample::load(source);
}

template <bool LittleEndian>
void decodeOrdered(const CWaveSampleLayout& layout, const std::uint8_t* source, int frameBytes, int count, double* destination)
{
	if (layout.isFloat)
	{
		// A float depth other than 32 is read as eight bytes.
		if (layout.physicalBitDepth == 32)
			decodeLoop<CFloat32<LittleEndian>>(source, frameBytes, count, destination);
		else
			decodeLoop<CFloat64<LittleEndian>>(source, frameBytes, count, destination);
		return;
	}
	switch (layout.physicalBitDepth)
	{
	case 8:
		if (layout.isUnsigned8Bit)
			decodeLoop<CUnsignedByte>(source, frameBytes, count, destination);
		else
			decodeLoop<CSignedInteger<1, LittleEndian>>(source, frameBytes, count, destination);
		break;
	case 16:
		decodeLoop<CSignedInteger<2, LittleEndian>>(source, frameBytes, count, destination);
		break;
	case 24:
		decodeLoop<CSignedInteger<3, LittleEndian>>(source, frameBytes, count, destination);
		break;
	// Depths other than 8, 16 and 24 are read as four-byte integers.
	default:
		decodeLoop<CSignedInteger<4, LittleEndian>>(source, frameBytes, count, destination);
		break;
	}
}

} // namespace

void CWaveSampleDecoder::decodeChannel(
	const CWaveSampleLayout& layout, const std::uint8_t* source, int frameBytes, int count, double* destination)
{
	if (layout.isLittleEndian)
		decodeOrdered<true>(layout, source, frameBytes, count, destination);
	else
		decodeOrdered<false>(layout, source, frameBytes, count, destination);
}

} // namespace zem
