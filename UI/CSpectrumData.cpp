/*
 * Keeps a spectrum as 12-bit decibel codes, two bins in three bytes, and moves it between packets
 * and streams. fromPacket sets the level range first and then codes each bin against it; toPacket
 * turns the codes back into linear magnitudes. A code means something only together with minDb and
 * maxDb, so write stores them too. read fills a separate object and hands it to takeFrom at the
 * very end, so a failed read leaves this one as it was.
 */
#include "UI/CSpectrumData.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CNumberRounding.h"
#include "Core/COutputStream.h"
#include "Core/CTypeCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("UI/CSpectrumData");

std::uint32_t CSpectrumData::getTypeTag() const
{
	return typeCode("aspc");
}

// An unpaired last bin takes two bytes: 5 bins need 3 × 2 + 2 = 8. The 64-bit result holds the
// size for any int32 count.
std::int64_t CSpectrumData::codeBytes(std::int64_t binCount)
{
	return 3 * (binCount / 2) + 2 * (binCount % 2);
}

void CSpectrumData::setRange(double low, double high)
{
	minDb = low;
	maxDb = high;
	codeScale = kCodeMax / (maxDb - minDb);
	codeStep = (maxDb - minDb) / kCodeMax;
}

// A power of two shares no bit with its predecessor: 2048 & 2047 is 0, 3000 & 2999 is not. That
// test alone would accept 0, so the lower limit has to exclude it.
bool CSpectrumData::isBlockSize(std::int32_t size)
{
	return size >= kMinBlockSize && size <= kMaxBlockSize && (size & (size - 1)) == 0;
}

// The even bin has byte 0 and the low half of byte 1, the odd bin the high half of byte 1 and byte
// 2: codes 0xABC and 0x123 are stored as BC 3A 12. bin is not checked and must lie below binCount.
std::int32_t CSpectrumData::codeAt(std::int32_t bin) const
{
	const std::uint8_t* pair = codes.data() + 3 * (bin / 2);
	if (bin % 2 == 0)
		return pair[0] | ((pair[1] & 0x0F) << 8);
	return (pair[1] >> 4) | (pair[2] << 4);
}

// Keeps the neighbour's half of the shared middle byte. code must lie in 0 to 4095; for an even
// bin, higher bits would spill into that half.
void CSpectrumData::setCodeAt(std::int32_t bin, std::int32_t code)
{
	std::uint8_t* pair = codes.data() + 3 * (bin / 2);
	if (bin % 2 == 0)
	{
		pair[0] = static_cast<std::uint8_t>(code & 0xFF);
		pair[1] = static_cast<std::uint8_t>((pair[1] & 0xF0) | (code >> 8));
		return;
	}
	pair[1] = static_cast<std::uint8_t>((pair[1] & 0x0F) | ((code & 0x0F) << 4));
	pair[2] = static_cast<std::uint8_t>(code >> 4);
}

// Levels below minDb become 0 and those from maxDb up kCodeMax. The limit is tested on the double,
// because converting an infinite value to int32 is undefined.
std::int32_t CSpectrumData::codeOf(double levelDb) const
{
	const double code = roundHalfAway((levelDb - minDb) * codeScale);
	// NaN fails both comparisons and lands on 0 with the silent levels.
	if (!(code > 0.0))
		return 0;
	return code >= kCodeMax ? kCodeMax : static_cast<std::int32_t>(code);
}

void CSpectrumData::fromPacket(const CAudioVizDataSpectrum& packet, const CString& group, const CString& channels, bool isMagnitude)
{
	sampleRate = packet.sampleRate;
	blockSize = packet.blockSize;
	type = packet.spectrumType;
	window = packet.window;
	avgTime = packet.timeSpan;
	groupName = group;
	channelNames = channels;
	setRange(kDefaultMinDb, kDefaultMaxDb);
	binCount = packet.values.size();
	codes.reset(static_cast<int>(codeBytes(binCount)));
	// setCodeAt merges into the bytes already there, and an unpaired last bin never sets the high
	// half of its second byte; clearing gives that half a defined value in the stream.
	if (codes.size() > 0)
		std::memset(codes.data(), 0, static_cast<std::size_t>(codes.size()));
	for (std::int32_t bin = 0; bin < binCount; ++bin)
	{
		const double v = packet.values[bin];
		std::int32_t code = 0;
		if (!isMagnitude)
			code = codeOf(v);
		else if (v > 0.0)
			code = codeOf(20.0 * std::log10(v));
		setCodeAt(bin, code);
	}
}

void CSpectrumData::toPacket(CAudioVizDataSpectrum& packet, CString& group, CString& channels) const
{
	packet.channel = 0;
	packet.group = 0;
	packet.element = 0;
	packet.time = 0.0;
	packet.slot = -1;
	packet.sampleRate = sampleRate;
	packet.blockSize = blockSize;
	packet.spectrumType = type;
	packet.window = window;
	packet.timeSpan = avgTime;
	group = groupName;
	channels = channelNames;
	packet.values.resize(binCount);
	// exp(dB × ln 10 / 20) equals 10^(dB / 20), so -20 dB becomes 0.1.
	const double ln10Over20 = std::log(10.0) / 20.0;
	for (std::int32_t bin = 0; bin < binCount; ++bin)
		packet.values[bin] = std::exp(levelOf(codeAt(bin)) * ln10Over20);
}

// A bin count comes from outside: it is checked against the bytes the stream still holds before
// the buffer is sized, and streams that cannot tell are read in steps, so a corrupt count never
// claims its size.
CErrorChain* CSpectrumData::readCodes(CInputStream& stream, std::int32_t count, CBuffer<std::uint8_t>& target)
{
	const std::int64_t bytes = codeBytes(count);
	std::int64_t left = 0;
	// Two billion bins would need three billion bytes, more than an int32 size can hold, and are
	// refused before the conversion below.
	if (count < 0 || bytes > INT32_MAX || (stream.bytesLeft(&left) && bytes > left))
		return ZEM_ERROR(nullptr, "@zemstr_CSpectrumData_read_BadBinCount Invalid bin count %1.", CString::fromInt(count));
	const auto total = static_cast<std::int32_t>(bytes);
	std::int32_t done = 0;
	target.reset(0);
	while (done < total)
	{
		const std::int32_t chunk = std::min(total - done, CInputStream::kRecordStepBytes);
		target.resize(done + chunk);
		if (CErrorChain* error = stream.read(target.data() + done, chunk))
			return ZEM_PASS_UP(error);
		done += chunk;
	}
	return nullptr;
}

CErrorChain* CSpectrumData::read(CInputStream& stream)
{
	std::int32_t version = 0;
	if (CErrorChain* error = stream.read(&version, 4))
		return ZEM_PASS_UP(error);
	// A later version may mean anything: read as silence it would stand in for what a user
	// chose to keep.
	if (version != kVersion)
		return ZEM_ERROR(nullptr, "@zemstr_CSpectrumData_read_UnknownVersion Unknown spectrum data version %1.",
			CString::fromInt(version));
	CSpectrumData next;
	if (CErrorChain* error = stream.read(&next.sampleRate, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&next.blockSize, 4))
		return ZEM_PASS_UP(error);
	// The curve scales its levels by the block size's logarithm: 0 or a negative size would make
	// every point of it no number.
	if (!isBlockSize(next.blockSize))
		return ZEM_ERROR(nullptr, "@zemstr_CSpectrumData_read_BadBlockSize Invalid FFT block size %1.",
			CString::fromInt(next.blockSize));
	if (CErrorChain* error = stream.read(&next.type, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&next.avgTime, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.readString(next.groupName))
		return ZEM_PASS_UP(error);
	// A marker in front of the group name tells that window and level range follow the codes. It
	// is removed here, as write adds one each time. Without it the codes are read against the
	// legacy minimum.
	const bool hasTail = !next.groupName.isEmpty() && next.groupName.charAt(0) == static_cast<char32_t>(kTailMarker);
	if (hasTail)
		next.groupName = next.groupName.substring(1);
	if (CErrorChain* error = stream.readString(next.channelNames))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(&next.binCount, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readCodes(stream, next.binCount, next.codes))
		return ZEM_PASS_UP(error);
	double low = kLegacyMinDb;
	double high = kDefaultMaxDb;
	if (hasTail)
	{
		if (CErrorChain* error = stream.read(&next.window, 4))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.read(&low, 8))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.read(&high, 8))
			return ZEM_PASS_UP(error);
	}
	next.setRange(low, high);
	takeFrom(next);
	return nullptr;
}

// The field order has to match read. No byte length is stored for the codes: read derives it from
// binCount, so the two must agree.
CErrorChain* CSpectrumData::write(COutputStream& stream)
{
	const std::int32_t version = kVersion;
	CString group(CString("`"));
	group.append(groupName);
	if (CErrorChain* error = stream.write(&version, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&sampleRate, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&blockSize, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&type, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&avgTime, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.writeString(group))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.writeString(channelNames))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&binCount, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(codes.data(), codes.size()))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&window, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&minDb, 8))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.write(&maxDb, 8))
		return ZEM_PASS_UP(error);
	return nullptr;
}

// Takes over the code buffer instead of copying it, so other's codes must not be used afterwards.
// setRange also derives the two scale factors anew.
void CSpectrumData::takeFrom(CSpectrumData& other)
{
	sampleRate = other.sampleRate;
	blockSize = other.blockSize;
	type = other.type;
	window = other.window;
	avgTime = other.avgTime;
	groupName = other.groupName;
	channelNames = other.channelNames;
	codes = static_cast<CBuffer<std::uint8_t>&&>(other.codes);
	binCount = other.binCount;
	setRange(other.minDb, other.maxDb);
}

} // namespace zem
