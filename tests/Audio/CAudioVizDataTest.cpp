/*
 * Checks the byte form of visualisation packets: what each kind writes, what reading gives back,
 * and how cut, oversized or altered input is refused. A record is a type and a payload size of
 * four bytes each, then the payload. Helpers build packets, turn them into records and patch
 * single integers at known offsets; the records are then read from memory or from a stream that
 * cannot tell its size. Packets are held by raw pointer and freed by the tests, and a failed read
 * must leave the destination as it was.
 */
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/StreamTestSupport.h"
#include "support/VizDataFuzzCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Gives the bytes of a packet as a vector that tests can compare, cut and patch. The reference
// count is not among them, so a copy with another count still compares equal.
std::vector<std::uint8_t> recordOf(const CAudioVizData& packet)
{
	CWriteSeqBuffer out;
	CWriteSeqBuffer scratch;
	EXPECT_EQ(writeVizDataPacket(out, packet, scratch), nullptr);
	CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The caller
// must keep four bytes available from there.
std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
	std::int32_t value = 0;
	std::memcpy(&value, bytes.data() + at, 4);
	return value;
}

void putInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
	std::memcpy(bytes.data() + at, &value, 4);
}

// Grows the vector first, because putInt32 only overwrites bytes that already exist.
void appendInt32(std::vector<std::uint8_t>& bytes, std::int32_t value)
{
	bytes.resize(bytes.size() + 4);
	putInt32(bytes, bytes.size() - 4, value);
}

// Value i is 0.5 * i, so element 4 is 2.0, which the copy test relies on. The block size follows
// from the count: 1025 values give 2048. The caller frees the packet.
CAudioVizDataSpectrum* spectrumOf(int count)
{
	auto* spectrum = zemNew<CAudioVizDataSpectrum>();
	spectrum->values.resize(count);
	for (int i = 0; i < count; ++i)
		spectrum->values[i] = 0.5 * i;
	spectrum->sampleRate = 48000.0;
	spectrum->blockSize = 2 * (count - 1);
	spectrum->spectrumType = 3;
	spectrum->timeSpan = 1.5;
	spectrum->window = 2;
	return spectrum;
}

// Lets updateGrids lay out the cells from the sizes: {2, 3} needs 4 + 9 = 13 cells, with the
// second grid starting at cell 4. The caller frees the packet.
CAudioVizDataVScope* scopeOf(std::vector<std::int32_t> sizes)
{
	auto* scope = zemNew<CAudioVizDataVScope>();
	scope->gridSizes.resize(static_cast<int>(sizes.size()));
	for (std::size_t i = 0; i < sizes.size(); ++i)
		scope->gridSizes[static_cast<int>(i)] = sizes[i];
	scope->updateGrids(true);
	return scope;
}

// A scope record of 16 cells with any grid sizes, as an outside producer could write it.
std::vector<std::uint8_t> scopeRecordOf(std::vector<std::int32_t> sizes)
{
	// The cell count is fixed and updateGrids is left out on purpose, so sizes that do not fit the
	// cells reach the record unchanged.
	auto* scope = zemNew<CAudioVizDataVScope>();
	scope->cells.resize(16);
	std::memset(scope->cells.data(), 0, 16 * sizeof(std::uint32_t));
	scope->gridSizes.resize(static_cast<int>(sizes.size()));
	for (std::size_t i = 0; i < sizes.size(); ++i)
		scope->gridSizes[static_cast<int>(i)] = sizes[i];
	std::vector<std::uint8_t> record = recordOf(*scope);
	zemDelete(scope);
	return record;
}

// Grid sizes whose squares must not pass for 16 cells: each overflows a sum or a square of
// narrower arithmetic, or is negative. The first is the 124-byte record whose squares wrap a
// 64-bit total to 4.
struct COversizedGrids
{
	const char* name;
	std::vector<std::int32_t> sizes;
	// The number the error must quote. A negative size is quoted as it is, and a size whose own
	// square exceeds the 16 cells is quoted as that square: {1, 65536} gives 4294967296, without
	// the 1. Otherwise it is the running total, as in 9 + 4 + 4 = 17 for {3, 2, 2}.
	const char* count;
};

const std::vector<COversizedGrids>& oversizedGrids()
{
	// Squares to 4611686014132420609, which still fits in 64 signed bits. Four of them plus the
	// square of 131072 make 2^64 + 4, so an unchecked 64-bit sum would pass as 4 cells.
	constexpr std::int32_t kLargest = INT32_MAX;
	static const std::vector<COversizedGrids> cases = {
		{"squares wrapping a 64-bit total", {kLargest, kLargest, kLargest, kLargest, 131072}, "4611686014132420609"},
		{"a square past 2^31", {46341}, "2147488281"},
		{"a square of 2^32", {1, 65536}, "4294967296"},
		{"the largest size", {kLargest}, "4611686014132420609"},
		{"a negative size", {2, -1}, "-1"},
		{"small squares adding up past the cells", {3, 2, 2}, "17"},
	};
	return cases;
}

// Each field gets a different value, so two fields swapped in writing or reading would show.
void setHeader(CAudioVizData& packet)
{
	packet.channel = 1;
	packet.group = 2;
	packet.element = 3;
	packet.time = 12.25;
	packet.slot = 7;
}

// Reads one record into a fresh destination; the packet read, or null.
CAudioVizData* readBack(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr)
{
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	CAudioVizData* packet = nullptr;
	const std::string text = zem_test::takeFirstLine(readVizDataPacket(reader, packet));
	// A caller that passes a string expects a failure and checks the text itself; for the others
	// an error fails the test here.
	if (error != nullptr)
		*error = text;
	else
		EXPECT_EQ(text, "");
	return packet;
}

} // namespace

TEST(CAudioVizData, PayloadSizesFollowTheFormat)
{
	struct Case
	{
		const char* name;
		std::function<CAudioVizData*()> make;
		std::int32_t type;
		std::int32_t payload;
	};
	// The common fields take 24 bytes. A meter adds two 8-byte values, giving 40. A spectrum adds
	// a 4-byte count, 8 bytes per value and 28 bytes of settings, so 1025 values give 56 + 8200 =
	// 8256. A scope adds two 4-byte counts, 4 bytes per cell and 4 per grid.
	const Case cases[] = {
		{"meter", [] { return zemNew<CAudioVizDataMeter>(); }, 0, 40},
		{"plain", [] { return zemNew<CAudioVizData>(); }, 2, 24},
		{"spectrum of 0", [] { return spectrumOf(0); }, 3, 56},
		{"spectrum of 1025", [] { return spectrumOf(1025); }, 3, 8256},
		{"empty scope", [] { return zemNew<CAudioVizDataVScope>(); }, 4, 32},
		{"scope 2 and 3", [] { return scopeOf({2, 3}); }, 4, 32 + 4 * 13 + 8},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CAudioVizData* packet = c.make();
		const std::vector<std::uint8_t> bytes = recordOf(*packet);
		EXPECT_EQ(int32At(bytes, 0), c.type);
		EXPECT_EQ(int32At(bytes, 4), c.payload);
		// The stored size covers the payload only, without the 8 bytes of type and size before it.
		EXPECT_EQ(bytes.size(), static_cast<std::size_t>(8 + c.payload));
		zemDelete(packet);
	}
}

TEST(CAudioVizData, EveryReadKindReadsBackWhatWasWritten)
{
	auto* meter = zemNew<CAudioVizDataMeter>();
	setHeader(*meter);
	meter->level = 0.707;
	meter->peak = 1.0;
	auto* info = zemNew<CAudioVizDataInfo>();
	setHeader(*info);
	// The last character takes two bytes in UTF-8, so a length counted in characters would not
	// match.
	info->text = CString("Gain \xc3\xa9");
	info->value = -4;
	CAudioVizDataSpectrum* spectrum = spectrumOf(9);
	setHeader(*spectrum);
	CAudioVizDataVScope* scope = scopeOf({2, 3});
	setHeader(*scope);
	// The last of the 13 cells. Further down it is read as grids[1][8], since 4 + 8 = 12, which
	// shows that the grid pointers are set up again after reading.
	scope->cells[12] = 0xDEADBEEF;

	for (CAudioVizData* packet : std::vector<CAudioVizData*>{meter, info, spectrum, scope})
	{
		SCOPED_TRACE(packet->type);
		const std::vector<std::uint8_t> bytes = recordOf(*packet);
		CAudioVizData* read = readBack(bytes);
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->type, packet->type);
		EXPECT_EQ(read->slot, 7);
		EXPECT_EQ(read->time, 12.25);
		EXPECT_EQ(read->refCount, 1);
		// Writing the packet again and comparing bytes covers the stored fields that have no check
		// of their own here.
		EXPECT_EQ(recordOf(*read), bytes);
		zemDelete(read);
	}
	CAudioVizData* read = readBack(recordOf(*scope));
	auto* readScope = dynamic_cast<CAudioVizDataVScope*>(read);
	ASSERT_NE(readScope, nullptr);
	EXPECT_EQ(readScope->grids[1][8], 0xDEADBEEFu);
	zemDelete(read);
	for (CAudioVizData* packet : std::vector<CAudioVizData*>{meter, info, spectrum, scope})
		zemDelete(packet);
}

TEST(CAudioVizData, PlainAndUnknownRecordsAreSkippedWhole)
{
	for (std::int32_t type : {2, 7})
	{
		SCOPED_TRACE(type);
		std::vector<std::uint8_t> bytes;
		appendInt32(bytes, type);
		appendInt32(bytes, 24);
		// The filler makes no valid record, so reading any of it as one would break the second
		// read.
		bytes.resize(bytes.size() + 24, 0xAB);
		auto* meter = zemNew<CAudioVizDataMeter>();
		meter->level = 0.5;
		const std::vector<std::uint8_t> next = recordOf(*meter);
		bytes.insert(bytes.end(), next.begin(), next.end());

		CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		// Starts out non-null, so the null after the first read shows that a skipped record resets
		// the destination.
		CAudioVizData* packet = zemNew<CAudioVizDataMeter>();
		EXPECT_EQ(readVizDataPacket(reader, packet), nullptr);
		EXPECT_EQ(packet, nullptr);
		// Succeeds only if the first read moved past exactly 8 + 24 bytes to the start of the
		// meter record.
		EXPECT_EQ(readVizDataPacket(reader, packet), nullptr);
		auto* read = dynamic_cast<CAudioVizDataMeter*>(packet);
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->level, 0.5);
		zemDelete(packet);
		zemDelete(meter);
	}
}

TEST(CAudioVizData, AFailedReadLeavesTheDestinationsPacket)
{
	CAudioVizDataSpectrum* spectrum = spectrumOf(5);
	std::vector<std::uint8_t> bytes = recordOf(*spectrum);
	// Eight bytes of type and size, 24 of common fields and 4 of count, then 20 of the 40 value
	// bytes: the cut falls in the middle of the third value.
	bytes.resize(8 + 28 + 20); // inside the values
	auto* held = zemNew<CAudioVizDataMeter>();
	CAudioVizData* destination = held;
	// A stream that cannot tell its size runs into the end.
	zem::test::CSequentialInput reader(bytes);
	const std::string error = zem_test::takeText(readVizDataPacket(reader, destination), true);
	EXPECT_NE(error.find("Premature end of memory resource while reading"), std::string::npos);
	EXPECT_NE(error.find("Audio/CAudioVizDataSpectrum"), std::string::npos);
	EXPECT_NE(error.find("Audio/CAudioVizData("), std::string::npos);
	// The destination still points to the packet it held, so the test still owns that packet and
	// frees it below.
	EXPECT_EQ(destination, held);
	zemDelete(held);
	zemDelete(spectrum);
}

// Counts from outside never index or allocate past what the bytes hold.
TEST(CAudioVizData, BadCountsFailTheRead)
{
	CAudioVizDataSpectrum* spectrum = spectrumOf(2);
	const std::vector<std::uint8_t> spectrumBytes = recordOf(*spectrum);
	CAudioVizDataVScope* scope = scopeOf({2});
	const std::vector<std::uint8_t> scopeBytes = recordOf(*scope);
	// Offsets in the record: payload at 8; the spectrum count at 8 + 24; the scope's cell count at
	// 8 + 24, its grid count at 8 + 28 + 16 and its first grid size after that.
	struct Case
	{
		const char* name;
		std::vector<std::uint8_t> bytes;
		std::size_t at;
		std::int32_t value;
		const char* count;
	};
	// A bare record of an unknown type with no payload. Its size field is made negative below,
	// which shows that the size is checked even for records that would be skipped.
	std::vector<std::uint8_t> unknown;
	appendInt32(unknown, 9);
	appendInt32(unknown, 0);
	// The count 0x10000000 is 268435456, and at 8 bytes per value it comes to 2^31 bytes, one more
	// than a signed 32-bit size can hold. In the last case a grid of size 3 needs 9 cells where
	// the record has 4.
	const Case cases[] = {
		{"negative record size", unknown, 4, -1, "-1"},
		{"negative spectrum count", spectrumBytes, 32, -2, "-2"},
		{"spectrum count beyond the bytes", spectrumBytes, 32, 0x10000000, "268435456"},
		{"negative cell count", scopeBytes, 32, -3, "-3"},
		{"negative grid count", scopeBytes, 52, -1, "-1"},
		{"negative grid size", scopeBytes, 56, -2, "-2"},
		{"grids beyond the cells", scopeBytes, 56, 3, "9"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case patches its own copy, because several cases start from the same bytes.
		std::vector<std::uint8_t> bytes = c.bytes;
		putInt32(bytes, c.at, c.value);
		std::string error;
		CAudioVizData* read = readBack(bytes, &error);
		EXPECT_EQ(read, nullptr);
		EXPECT_EQ(error, std::string("Invalid element count ") + c.count + " in visualisation packet.");
	}
	zemDelete(spectrum);
	zemDelete(scope);
}

// Sizes from outside never make grids point outside the cells, whatever their squares add up
// to in any width; a refused record leaves the packet that was read into as it was.
TEST(CAudioVizData, ScopeGridsBeyondTheCellsAreRefusedWithoutWrapping)
{
	// Type and size 8, common fields 24, cell count 4, cells 64, grid count 4 and five sizes 20
	// add up to 124.
	EXPECT_EQ(scopeRecordOf(oversizedGrids()[0].sizes).size(), 124u);
	CAudioVizDataVScope* held = scopeOf({2, 3});
	held->grids[1][8] = 0xC0FFEEu;
	const std::vector<std::uint8_t> heldRecord = recordOf(*held);
	// Kept to show that a refused load neither moves the cells nor sets up the grids again;
	// comparing records alone would not reveal a changed pointer.
	const std::uint32_t* heldGrid = held->grids[1];
	for (const COversizedGrids& c : oversizedGrids())
	{
		SCOPED_TRACE(c.name);
		const std::vector<std::uint8_t> bytes = scopeRecordOf(c.sizes);
		const std::string expected = std::string("Invalid element count ") + c.count + " in visualisation packet.";
		CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		CAudioVizData* destination = held;
		EXPECT_EQ(zem_test::takeFirstLine(readVizDataPacket(reader, destination)), expected);
		EXPECT_EQ(destination, held);
		// The packet's own load, straight into a packet that holds grids.
		CMemoryReader payload(bytes.data() + 8, static_cast<std::int32_t>(bytes.size() - 8));
		EXPECT_EQ(zem_test::takeFirstLine(held->load(payload)), expected);
		EXPECT_EQ(recordOf(*held), heldRecord);
		EXPECT_EQ(held->grids[1], heldGrid);
		EXPECT_EQ(held->grids[1][8], 0xC0FFEEu);
	}
	// The bound itself holds: squares adding up to exactly the cells are read.
	CAudioVizData* read = readBack(scopeRecordOf({3, 2, 1, 1, 1}));
	auto* scope = dynamic_cast<CAudioVizDataVScope*>(read);
	ASSERT_NE(scope, nullptr);
	// 9 + 4 + 1 + 1 + 1 = 16, so the last grid starts at cell 15 and ends exactly with the cells.
	EXPECT_EQ(scope->grids[4], scope->cells.data() + 15);
	zemDelete(read);
	zemDelete(held);
}

TEST(CAudioVizData, AHugeCountOnAStreamOfUnknownSizeReadsOnlyWhatArrives)
{
	CAudioVizDataSpectrum* spectrum = spectrumOf(3);
	std::vector<std::uint8_t> bytes = recordOf(*spectrum);
	putInt32(bytes, 32, 0x7FFFFFFF);
	// With no size to compare against, the claimed count cannot be refused beforehand. Reading has
	// to go in steps and end when the bytes run out.
	zem::test::CSequentialInput input(bytes);
	CAudioVizData* packet = nullptr;
	const std::string error = zem_test::takeFirstLine(readVizDataPacket(input, packet));
	EXPECT_NE(error.find("Premature end"), std::string::npos);
	EXPECT_EQ(packet, nullptr);
	// The first step asks for one step's worth, never the claimed size.
	for (std::int32_t read : input.reads)
		EXPECT_LE(read, CInputStream::kRecordStepBytes);
	zemDelete(spectrum);
}

TEST(CAudioVizData, ScopeGridsFollowOneAnother)
{
	CAudioVizDataVScope* scope = scopeOf({2, 3});
	// The loop and the pointer checks below index by these sizes, so the test stops here if they
	// differ.
	ASSERT_EQ(scope->cells.size(), 13);
	for (int i = 0; i < 13; ++i)
		EXPECT_EQ(scope->cells[i], 0u);
	ASSERT_EQ(scope->grids.size(), 2);
	EXPECT_EQ(scope->grids[0], scope->cells.data());
	EXPECT_EQ(scope->grids[1], scope->cells.data() + 4);
	zemDelete(scope);
}

TEST(CAudioVizData, CopiesAreIndependentAndUnknownKindsCopyAsPlain)
{
	CAudioVizDataSpectrum* spectrum = spectrumOf(20);
	setHeader(*spectrum);
	// A count other than 1 on the source shows that the copy starts with a single reference of its
	// own and does not inherit this one.
	spectrum->refCount = 3;
	CAudioVizData* copy = CAudioVizCollector::createVizDataCopy(*spectrum);
	auto* spectrumCopy = dynamic_cast<CAudioVizDataSpectrum*>(copy);
	ASSERT_NE(spectrumCopy, nullptr);
	EXPECT_EQ(copy->refCount, 1);
	EXPECT_EQ(recordOf(*copy), recordOf(*spectrum));
	spectrumCopy->values[4] = -1.0;
	EXPECT_EQ(spectrum->values[4], 2.0);
	zemDelete(copy);

	CAudioVizDataVScope* scope = scopeOf({2, 3});
	copy = CAudioVizCollector::createVizDataCopy(*scope);
	auto* scopeCopy = dynamic_cast<CAudioVizDataVScope*>(copy);
	ASSERT_NE(scopeCopy, nullptr);
	// Writes through the grid pointer of the copy. Had the pointers been taken over from the
	// source, the 5 would land in the source's cells; instead it is found in cell 4 of the copy.
	scopeCopy->grids[1][0] = 5;
	EXPECT_EQ(scope->cells[4], 0u);
	EXPECT_EQ(scopeCopy->cells[4], 5u);
	zemDelete(copy);

	auto* odd = zemNew<CAudioVizData>();
	setHeader(*odd);
	// The copy is chosen by this type field. A value without a known kind gives a plain packet
	// that keeps the common fields.
	odd->type = 9;
	copy = CAudioVizCollector::createVizDataCopy(*odd);
	EXPECT_EQ(copy->type, CAudioVizData::kPlain);
	EXPECT_EQ(copy->group, 2);
	EXPECT_EQ(copy->time, 12.25);
	zemDelete(copy);
	zemDelete(odd);
	zemDelete(scope);
	zemDelete(spectrum);
}

TEST(CAudioVizData, EveryPrefixFailsCleanlyAndMutationsStaySound)
{
	std::vector<std::uint8_t> body;
	CAudioVizDataSpectrum* spectrum = spectrumOf(9);
	CAudioVizDataVScope* scope = scopeOf({2, 1});
	auto* info = zemNew<CAudioVizDataInfo>();
	info->text = CString("text");
	for (CAudioVizData* packet : std::vector<CAudioVizData*>{spectrum, scope, info})
	{
		const std::vector<std::uint8_t> record = recordOf(*packet);
		body.insert(body.end(), record.begin(), record.end());
		zemDelete(packet);
	}
	// The three records stand one after another, so the cuts fall inside type, size and payload
	// fields as well as exactly between records.
	for (std::size_t cut = 0; cut < body.size(); ++cut)
		ASSERT_TRUE(zem_test::vizDataReadIsSound(body.data(), cut)) << cut;
	// The sound body, then scope records whose grid sizes overflow, each mutated in turn.
	std::vector<std::vector<std::uint8_t>> seeds = {body};
	for (const COversizedGrids& c : oversizedGrids())
		seeds.push_back(scopeRecordOf(c.sizes));
	// A fixed seed gives the same sequence on each run, so a failure can be repeated from the seed
	// and round printed with it.
	std::mt19937 random(2811);
	for (std::size_t seed = 0; seed < seeds.size(); ++seed)
	{
		ASSERT_TRUE(zem_test::vizDataReadIsSound(seeds[seed].data(), seeds[seed].size())) << seed;
		// The ordinary body gets 4000 rounds and each of the six oversized records 500, which
		// makes 7000 altered inputs.
		for (int round = 0; round < (seed == 0 ? 4000 : 500); ++round)
		{
			std::vector<std::uint8_t> bytes = seeds[seed];
			const int changes = 1 + static_cast<int>(random() % 4);
			// The emptiness test is repeated for each change because the remainder by bytes.size()
			// is undefined when the size is 0.
			for (int i = 0; i < changes && !bytes.empty(); ++i)
				zem_test::mutateAt(bytes, random() % bytes.size(), random);
			ASSERT_TRUE(zem_test::vizDataReadIsSound(bytes.data(), bytes.size())) << seed << " " << round;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
