/*
 * Writes, reads and copies a spectrum packet: the common fields, a counted array of doubles, then
 * the settings the spectrum was made with. save and load walk the same fields in the same order
 * and stop at the first error. assignFrom refills an existing packet and reuses its array when the
 * sizes agree.
 */
#include "Audio/CAudioVizDataSpectrum.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"

#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizDataSpectrum");

CAudioVizDataSpectrum::CAudioVizDataSpectrum(const CAudioVizDataSpectrum& other)
	: CAudioVizData(other), values(other.values), sampleRate(other.sampleRate), blockSize(other.blockSize),
	  spectrumType(other.spectrumType), timeSpan(other.timeSpan), window(other.window)
{
}

CErrorChain* CAudioVizDataSpectrum::save(COutputStream& stream) const
{
	if (CErrorChain* error = CAudioVizData::save(stream))
		return ZEM_PASS_UP(error);
	const std::int32_t count = values.size();
	// The count goes ahead of the bins so that load knows how many to read. A blockSize of 1024
	// has 513 bins: 4 bytes of count, then 513 * 8 = 4104 bytes of values.
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(values.data(), count * 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&sampleRate, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&blockSize, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&spectrumType, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&timeSpan, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&window, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

// Reads straight into the packet, so a failure partway leaves the fields read before it changed.
CErrorChain* CAudioVizDataSpectrum::load(CInputStream& stream)
{
	if (CErrorChain* error = CAudioVizData::load(stream))
		return ZEM_PASS_UP(error);
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readArray(stream, count, values))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&sampleRate, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&blockSize, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&spectrumType, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&timeSpan, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&window, 4))
		return ZEM_PASS_UP(error);
	return nullptr;
}

void CAudioVizDataSpectrum::assignFrom(const CAudioVizData& other)
{
	CAudioVizData::assignFrom(other);
	// Unchecked cast: the caller must pass a spectrum packet.
	const auto& spectrum = static_cast<const CAudioVizDataSpectrum&>(other);
	// Equal sizes skip the resize, so copying 513 bins over 513 is only the memcpy below.
	if (values.size() != spectrum.values.size())
		values.resize(spectrum.values.size());
	// memcpy needs valid pointers even for zero bytes, so an empty source skips it.
	if (spectrum.values.size() > 0)
		std::memcpy(values.data(), spectrum.values.data(), sizeof(double) * static_cast<std::size_t>(spectrum.values.size()));
	sampleRate = spectrum.sampleRate;
	blockSize = spectrum.blockSize;
	spectrumType = spectrum.spectrumType;
	timeSpan = spectrum.timeSpan;
	window = spectrum.window;
}

} // namespace zem
