#pragma once

// The check behind the spectrum data set's fuzz loop and its libFuzzer entry: a payload loads
// whole, consistent with its own bin count and with a block size an analyser makes, or fails and leaves the data set as it was.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "UI/CSpectrumData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zem_test {

// A small snapshot every fuzz input starts from, so a failed load can be told from a partial one.
inline void fillSpectrumSample(zem::CSpectrumData& data)
{
	zem::CAudioVizDataSpectrum packet;
	packet.sampleRate = 48000.0;
	packet.blockSize = 16;
	packet.spectrumType = 3;
	packet.window = 2;
	packet.timeSpan = 0.25;
	packet.values.resize(9);
	for (int bin = 0; bin < 9; ++bin)
		packet.values[bin] = 1.0 / (bin + 1);
	data.fromPacket(packet, zem::CString("Main"), zem::CString("L+R"), true);
}

inline bool sameSpectrumData(const zem::CSpectrumData& a, const zem::CSpectrumData& b)
{
	return a.sampleRate == b.sampleRate && a.blockSize == b.blockSize && a.type == b.type && a.window == b.window &&
		a.avgTime == b.avgTime && a.groupName == b.groupName && a.channelNames == b.channelNames && a.minDb == b.minDb &&
		a.maxDb == b.maxDb && a.binCount == b.binCount && a.codes.size() == b.codes.size() &&
		(a.codes.size() == 0 || std::memcmp(a.codes.data(), b.codes.data(), static_cast<std::size_t>(a.codes.size())) == 0);
}

inline bool checkSpectrumDataBytes(const std::uint8_t* data, std::size_t size)
{
	zem::CBuffer<std::uint8_t> bytes;
	bytes.resize(static_cast<int>(size));
	if (size > 0)
		std::memcpy(bytes.data(), data, size);
	zem::CSpectrumData loaded;
	fillSpectrumSample(loaded);
	zem::CSpectrumData before;
	fillSpectrumSample(before);
	if (zem::CErrorChain* error = loaded.loadFromMemory(bytes))
	{
		zem::CErrorChain::release(error);
		return sameSpectrumData(loaded, before);
	}
	if (loaded.binCount < 0 || loaded.codes.size() != zem::CSpectrumData::codeBytes(loaded.binCount) ||
		!zem::CSpectrumData::isBlockSize(loaded.blockSize))
		return false;
	zem::CAudioVizDataSpectrum packet;
	zem::CString group;
	zem::CString channels;
	loaded.toPacket(packet, group, channels);
	return packet.values.size() == loaded.binCount;
}

} // namespace zem_test
