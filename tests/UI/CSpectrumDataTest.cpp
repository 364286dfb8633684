/*
 * Checks the stored form of a spectrum: 12-bit level codes behind a small header, with an optional
 * tail. Streams come either from saveToMemory or from CPayload, which writes fields by hand to
 * build forms the writer would not. Loading answers with an error text, empty on success, and a
 * refused stream must leave the target as it was; tests for that fill the target with the sample
 * first. Other tests cover the packing of codes, the conversion from and to packets, and randomly
 * altered bytes.
 */
#include "UI/CSpectrumData.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/SpectrumDataFuzzCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Bytes = std::vector<std::uint8_t>;

// Payload bytes written field by field.
struct CPayload
{
	template <typename T>
	CPayload& put(T value)
	{
		// Copies the value's memory as it stands, so the field width is that of T. Callers name
		// the type where a literal would pick the wrong one.
		const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
		bytes.insert(bytes.end(), raw, raw + sizeof(T));
		return *this;
	}
	CPayload& text(const char* value)
	{
		// A 32-bit length comes first and no terminating zero follows; an empty string is just the
		// four length bytes.
		put(static_cast<std::int32_t>(std::strlen(value)));
		bytes.insert(bytes.end(), value, value + std::strlen(value));
		return *this;
	}
	// Version 1 up to the bin count.
	CPayload& head(const char* group, std::int32_t bins)
	{
		// The fixed fields take 4 + 8 + 4 + 4 + 8 = 28 bytes, which puts the block size at offset
		// 12 and, after its length, the group text at offset 32. Tests that patch or inspect raw
		// bytes rely on these offsets.
		return put<std::int32_t>(1).put(48000.0).put<std::int32_t>(16).put<std::int32_t>(2).put(0.75).text(group).text("L").put(bins);
	}
	Bytes bytes;
};

CBuffer<std::uint8_t> bufferOf(const Bytes& bytes)
{
	CBuffer<std::uint8_t> buffer;
	buffer.resize(static_cast<int>(bytes.size()));
	if (!bytes.empty())
		std::memcpy(buffer.data(), bytes.data(), bytes.size());
	return buffer;
}

std::string load(CSpectrumData& data, const Bytes& bytes)
{
	return zem_test::takeFirstLine(data.loadFromMemory(bufferOf(bytes)));
}

// Another version, or a block size no analyser makes (the curve takes its logarithm), is
// refused and the data set keeps what it held.
TEST(CSpectrumData, UnknownVersionsAndBlockSizesAreRefused)
{
	struct Case
	{
		std::int32_t version;
		std::int32_t blockSize;
		const char* error;
	};
	// Valid block sizes are powers of two from 16 to 65536: 1000 is in range but no power of two,
	// and 8 and 131072 lie one step outside. The version is checked with a valid block size, so
	// each row has one cause.
	const Case cases[] = {
		{0, 2048, "Unknown spectrum data version 0."},
		{2, 2048, "Unknown spectrum data version 2."},
		{-1, 2048, "Unknown spectrum data version -1."},
		{1, 0, "Invalid FFT block size 0."},
		{1, -64, "Invalid FFT block size -64."},
		{1, 1000, "Invalid FFT block size 1000."},
		{1, 8, "Invalid FFT block size 8."},
		{1, 131072, "Invalid FFT block size 131072."},
		{1, INT32_MIN, "Invalid FFT block size -2147483648."},
	};
	CSpectrumData sample;
	zem_test::fillSpectrumSample(sample);
	CBuffer<std::uint8_t> intact;
	ASSERT_EQ(sample.saveToMemory(intact), nullptr);
	for (const Case& c : cases)
	{
		Bytes bytes(intact.data(), intact.data() + intact.size());
		std::memcpy(bytes.data(), &c.version, 4);
		std::memcpy(bytes.data() + 12, &c.blockSize, 4);
		CSpectrumData data;
		// The target starts with data, so a load that overwrote some fields before refusing would
		// show in the comparison.
		zem_test::fillSpectrumSample(data);
		EXPECT_EQ(load(data, bytes), c.error) << c.version << " " << c.blockSize;
		EXPECT_TRUE(zem_test::sameSpectrumData(data, sample)) << c.version << " " << c.blockSize;
	}
	for (const std::int32_t blockSize : {16, 64, 2048, 65536})
	{
		// Only the block size changes; the sample's bin count stays as written for all four sizes.
		Bytes bytes(intact.data(), intact.data() + intact.size());
		std::memcpy(bytes.data() + 12, &blockSize, 4);
		CSpectrumData data;
		EXPECT_EQ(load(data, bytes), "") << blockSize;
		EXPECT_EQ(data.blockSize, blockSize);
	}
}

TEST(CSpectrumData, WriteAndReadRestoreEveryField)
{
	CSpectrumData written;
	zem_test::fillSpectrumSample(written);
	written.setRange(-120.0, 6.0);
	// Range and window are set because the form without a tail cannot carry them; they come back
	// only if the tail is written and read.
	written.window = 3;
	CBuffer<std::uint8_t> bytes;
	ASSERT_EQ(written.saveToMemory(bytes), nullptr);
	// The group string carries the marker of the tail.
	EXPECT_EQ(bytes[32], '`');
	CSpectrumData read;
	ASSERT_EQ(zem_test::takeFirstLine(read.loadFromMemory(bytes)), "");
	EXPECT_TRUE(zem_test::sameSpectrumData(read, written));
	// The marker is stripped on reading, so the name comes back without it.
	EXPECT_EQ(zem_test::text(read.groupName), "Main");
	EXPECT_EQ(read.codeScale, written.codeScale);
	EXPECT_EQ(read.codeStep, written.codeStep);
}

TEST(CSpectrumData, StreamFormsWithoutTail)
{
	struct Case
	{
		const char* what;
		const char* group;
		const char* readGroup;
	};
	// No marker, and an empty group that cannot carry one: both end after the codes.
	const Case cases[] = {{"plain group", "Stereo", "Stereo"}, {"empty group", "", ""}};
	for (const Case& c : cases)
	{
		CPayload payload;
		// Three bins take five bytes. FF FF FF holds two codes of 0xFFF, and 00 00 holds the
		// third, so the ends of the default range, 20 and -180 dB, are both read back.
		payload.head(c.group, 3).put<std::uint8_t>(0xFF).put<std::uint8_t>(0xFF).put<std::uint8_t>(0xFF).put<std::uint8_t>(0x00).put<std::uint8_t>(0x00);
		CSpectrumData data;
		ASSERT_EQ(load(data, payload.bytes), "") << c.what;
		EXPECT_EQ(zem_test::text(data.groupName), c.readGroup) << c.what;
		EXPECT_EQ(data.window, 0) << c.what;
		EXPECT_EQ(data.minDb, -180.0) << c.what;
		EXPECT_EQ(data.maxDb, 20.0) << c.what;
		EXPECT_EQ(data.levelOf(data.codeAt(0)), 20.0) << c.what;
		EXPECT_EQ(data.levelOf(data.codeAt(2)), -180.0) << c.what;
	}
}

TEST(CSpectrumData, CodePacking)
{
	// Two codes share three bytes, and an odd last one takes two: 5 bins need 3 + 3 + 2 = 8.
	const std::pair<std::int64_t, std::int64_t> sizes[] = {{5, 8}, {1, 2}, {0, 0}, {2, 3}, {1025, 1538}};
	for (const auto& [bins, bytes] : sizes)
		EXPECT_EQ(CSpectrumData::codeBytes(bins), bytes) << bins;

	CSpectrumData data;
	data.binCount = 3;
	data.codes.resize(5);
	// setCodeAt changes only its own 12 bits, so the unused upper half of the last byte has to be
	// zeroed here to match 0x0F.
	std::memset(data.codes.data(), 0, 5);
	data.setCodeAt(0, 0x123);
	data.setCodeAt(1, 0xABC);
	data.setCodeAt(2, 0xFED);
	// The first code of a pair fills byte 0 and the low half of byte 1, the second the high half
	// of byte 1 and byte 2. So 0x123 and 0xABC share 0xC1: the 1 from the first, the C from the
	// second.
	const std::uint8_t expected[] = {0x23, 0xC1, 0xAB, 0xED, 0x0F};
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(data.codes[i], expected[i]) << i;
	EXPECT_EQ(data.codeAt(0), 0x123);
	EXPECT_EQ(data.codeAt(1), 0xABC);
	EXPECT_EQ(data.codeAt(2), 0xFED);
	// Rewriting one code of a pair keeps the other.
	data.setCodeAt(0, 0xFFF);
	EXPECT_EQ(data.codeAt(1), 0xABC);
}

TEST(CSpectrumData, Quantisation)
{
	struct Case
	{
		double value;
		bool isMagnitude;
		std::int32_t code;
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// Codes span -300 to 20 dB in 4095 steps. Magnitude 1.0 is 0 dB, and 300 / 320 × 4095 =
	// 3839.06 gives 3839; 0.5 is -6.02 dB and gives 3762. Values outside the range clamp to its
	// ends, and NaN becomes code 0. With the flag false the value is already in dB.
	const Case cases[] = {
		{1.0, true, 3839},
		{0.5, true, 3762},
		{10.0, true, 4095},
		{100.0, true, 4095},
		{0.0, true, 0},
		{-1.0, true, 0},
		{nan, true, 0},
		{inf, true, 4095},
		{-300.0, false, 0},
		{-400.0, false, 0},
		{0.0, false, 3839},
		{nan, false, 0},
		{-inf, false, 0},
	};
	for (const Case& c : cases)
	{
		CAudioVizDataSpectrum packet;
		packet.values.resize(1);
		packet.values[0] = c.value;
		CSpectrumData data;
		data.fromPacket(packet, CString("G"), CString("C"), c.isMagnitude);
		EXPECT_EQ(data.codeAt(0), c.code) << c.value << " " << c.isMagnitude;
	}
	CAudioVizDataSpectrum packet;
	packet.sampleRate = 96000.0;
	packet.blockSize = 4;
	packet.spectrumType = 1;
	packet.window = 1;
	packet.timeSpan = 2.0;
	packet.channel = 3;
	packet.slot = 4;
	packet.values.resize(3);
	packet.values[0] = 0.5;
	packet.values[1] = 0.0;
	packet.values[2] = 1.0;
	CSpectrumData data;
	data.fromPacket(packet, CString("Group"), CString("M+S"), true);
	CAudioVizDataSpectrum back;
	CString group;
	CString channels;
	data.toPacket(back, group, channels);
	EXPECT_EQ(back.sampleRate, 96000.0);
	EXPECT_EQ(back.blockSize, 4);
	EXPECT_EQ(back.spectrumType, 1);
	EXPECT_EQ(back.window, 1);
	EXPECT_EQ(back.timeSpan, 2.0);
	// Channel and slot are not part of the data set, so the 3 and 4 set above come back as 0 and
	// -1.
	EXPECT_EQ(back.channel, 0);
	EXPECT_EQ(back.slot, -1);
	EXPECT_EQ(zem_test::text(group), "Group");
	EXPECT_EQ(zem_test::text(channels), "M+S");
	ASSERT_EQ(back.values.size(), 3);
	// One code step is 320 / 4095 = 0.078 dB, so 0.5 returns as 3762 × 320 / 4095 - 300 = -6.0220
	// dB rather than the exact -6.0206.
	EXPECT_NEAR(20.0 * std::log10(back.values[0]), -6.0220, 1e-4);
	// Code 0 reads back as the magnitude of -300 dB, never as exact zero.
	EXPECT_NEAR(back.values[1], 1e-15, 1e-27);
	EXPECT_NEAR(back.values[2], 1.0, 0.01);
}

TEST(CSpectrumData, BadBinCountsAreRefusedBeforeSizing)
{
	// The payload has two code bytes. Even 4 bins would need 6, and 1 << 30 would need 1.5 GiB.
	for (const std::int32_t bins : {-5, 1 << 30, INT32_MAX, 4})
	{
		CPayload payload;
		payload.head("`Side", bins).put<std::uint8_t>(1).put<std::uint8_t>(2);
		CSpectrumData data;
		zem_test::fillSpectrumSample(data);
		CSpectrumData before;
		zem_test::fillSpectrumSample(before);
		std::string error;
		std::size_t largest = 0;
		{
			// The scope covers the load alone, and its result is copied out before the checks
			// allocate strings of their own. A largest request below 1 MiB shows that the count is
			// checked before the codes are sized.
			zem_test::CAllocationScope scope;
			error = load(data, payload.bytes);
			largest = scope.counts().largestRequest;
		}
		EXPECT_EQ(error, "Invalid bin count " + std::to_string(bins) + ".") << bins;
		EXPECT_LT(largest, std::size_t{1} << 20) << bins;
		EXPECT_TRUE(zem_test::sameSpectrumData(data, before)) << bins;
	}
	// A stream that ends inside the tail fails in the stream and changes nothing either.
	CPayload cut;
	// One bin needs exactly the two bytes given, so the bin count passes and the failure comes
	// later, after the tail's first field.
	cut.head("`Side", 1).put<std::uint8_t>(1).put<std::uint8_t>(2).put<std::int32_t>(1);
	CSpectrumData data;
	zem_test::fillSpectrumSample(data);
	CSpectrumData before;
	zem_test::fillSpectrumSample(before);
	EXPECT_NE(load(data, cut.bytes), "");
	EXPECT_TRUE(zem_test::sameSpectrumData(data, before));
}

TEST(CSpectrumData, FuzzedPayloadsLoadOrFailCleanly)
{
	// The fixed seed makes a failing round repeatable by its number.
	std::mt19937 random(20261214);
	CSpectrumData sample;
	zem_test::fillSpectrumSample(sample);
	CBuffer<std::uint8_t> written;
	ASSERT_EQ(sample.saveToMemory(written), nullptr);
	const Bytes withTail(written.data(), written.data() + written.size());
	CPayload older;
	older.head("Stereo", 3).put<std::uint8_t>(9).put<std::uint8_t>(9).put<std::uint8_t>(9).put<std::uint8_t>(9).put<std::uint8_t>(9);
	// The seeds are a stream with a tail, one without, and a bare four-byte version 0. Each gets
	// 1000 of the rounds.
	const Bytes seeds[] = {withTail, older.bytes, CPayload().put<std::int32_t>(0).bytes};
	for (int round = 0; round < 3000; ++round)
	{
		Bytes bytes = seeds[round % 3];
		const int changes = 1 + static_cast<int>(random() % 4);
		// An alteration may leave no bytes, and the position below is taken modulo the size, so
		// the loop stops at an empty stream.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem_test::checkSpectrumDataBytes(bytes.data(), bytes.size())) << "round " << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
