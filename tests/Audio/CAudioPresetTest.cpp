/*
 * Checks the byte format of presets and banks, and what a load does to the object it fills. A
 * preset record is a name and keyed byte values, and a bank record is a name and a list of
 * presets. A chunk wraps a record in a 12-byte header and zlib data, which is the form the tests
 * write to files and load back. A load that succeeds replaces the name and contents, while one
 * that fails has to leave the object as it was.
 */
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"

#include "Core/CMemoryReader.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/ParamTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::bytesOf;
using zem_test::hexBytes;
using zem_test::takeFirstLine;
using zem_test::text;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Replaces the key's value whole. An empty list still stores the key, with a value of size 0.
void setValue(CAudioPreset& preset, const char* key, const Bytes& value)
{
	CBuffer<std::uint8_t>& target = preset.values.findOrInsert(CString(key))->value;
	target.resize(static_cast<int>(value.size()));
	for (std::size_t i = 0; i < value.size(); ++i)
		target[static_cast<int>(i)] = value[i];
}

// An absent key and a key with an empty value both give an empty list, so the result cannot tell
// them apart.
Bytes valueOf(const CAudioPreset& preset, const char* key)
{
	const CBuffer<std::uint8_t>* value = preset.values.findValue(CString(key));
	return value == nullptr ? Bytes{} : Bytes(value->data(), value->data() + value->size());
}

// Serves presets and banks alike, as both have load(reader). A null result means success.
template <typename Record>
CErrorChain* loadFrom(Record& record, const Bytes& bytes)
{
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return record.load(reader);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
	// Binary mode keeps 0A bytes from being written as 0D 0A on Windows, which would damage the
	// chunk.
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(CAudioPreset, SavesRecordsAndChunks)
{
	CAudioPreset empty;
	// An empty preset is two zero 32-bit numbers: the name length and the value count.
	EXPECT_EQ(bytesOf([&](COutputStream& out) { return empty.save(out); }), Bytes(8, 0));
	const Bytes chunk = bytesOf([&](COutputStream& out) { return empty.saveChunk(out); });
	ASSERT_GT(chunk.size(), 12u);
	// 61 70 72 73 is the chunk ID, "aprs" as text, and 08 00 00 00 is the record's size before
	// compression, low byte first. The zlib data starts at byte 12.
	EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 12), hexBytes("61 70 72 73 08 00 00 00 09 00 24 00"));
	// Filled with FF so that the zeros checked below must come from the inflated data. size tells
	// zlib how much room there is and receives the length written.
	Bytes inflated(8, 0xFF);
	uLongf size = 8;
	ASSERT_EQ(uncompress(inflated.data(), &size, chunk.data() + 12, static_cast<uLong>(chunk.size() - 12)), Z_OK);
	EXPECT_EQ(inflated, Bytes(8, 0));

	// Inserted in any order, saved in key order: byte-identical records.
	CAudioPreset a;
	a.name = "zz99:Drum Bus ü";
	setValue(a, "ratio", {1, 2});
	setValue(a, "attack", {3});
	setValue(a, "io-params.sidechain", {});
	CAudioPreset b;
	b.name = a.name;
	setValue(b, "io-params.sidechain", {});
	setValue(b, "attack", {3});
	setValue(b, "ratio", {1, 2});
	const Bytes saved = bytesOf([&](COutputStream& out) { return a.save(out); });
	EXPECT_EQ(bytesOf([&](COutputStream& out) { return b.save(out); }), saved);
	CAudioPreset loaded;
	ASSERT_EQ(loadFrom(loaded, saved), nullptr);
	EXPECT_EQ(text(loaded.name), "zz99:Drum Bus ü");
	// Saving what was loaded gives the same bytes again, so nothing is lost on the way, the key
	// with the empty value included.
	EXPECT_EQ(bytesOf([&](COutputStream& out) { return loaded.save(out); }), saved);
}

TEST(CAudioPreset, LoadsWhatRecordsHold)
{
	// name "p", count 2, the key "k" twice: the later value stays.
	CAudioPreset preset;
	// Numbers are 32-bit, low byte first: 01 00 00 00 70 is the name "p" and 02 00 00 00 the
	// count. Each entry then has a key length, the key, a value size and the value. The bars just
	// split the text for the reader.
	ASSERT_EQ(loadFrom(preset, hexBytes("01 00 00 00 70 02 00 00 00 | 01 00 00 00 6b 01 00 00 00 01 "
										"| 01 00 00 00 6b 01 00 00 00 02")),
		nullptr);
	EXPECT_EQ(preset.values.count(), 1);
	EXPECT_EQ(valueOf(preset, "k"), Bytes{2});

	// The count ff ff ff ff is -1 as a signed number and is read as no values, without an error.
	// The load still replaces the name and drops "k".
	ASSERT_EQ(loadFrom(preset, hexBytes("01 00 00 00 71 ff ff ff ff")), nullptr);
	EXPECT_EQ(text(preset.name), "q");
	EXPECT_EQ(preset.values.count(), 0);

	// A failed load changes nothing.
	setValue(preset, "keep", {7});
	// The first value claims 9 bytes with one left. The name "r" comes earlier in the record, yet
	// the preset keeps "q".
	EXPECT_NE(loadFrom(preset, hexBytes("01 00 00 00 72 05 00 00 00 01 00 00 00 6b 09 00 00 00 01")), nullptr);
	EXPECT_EQ(text(preset.name), "q");
	EXPECT_EQ(valueOf(preset, "keep"), Bytes{7});
}

TEST(CAudioPresetBank, LoadsAndSortsBanks)
{
	CAudioPresetBank two;
	two.name = "Session Bank";
	two.presets.addNew()->name = "b";
	two.presets.addNew()->name = "A";
	const Bytes saved = bytesOf([&](COutputStream& out) { return two.save(out); });

	CAudioPresetBank five;
	// These presets carry a value that the saved bank lacks, so a reused object that was not
	// cleared would still show it.
	for (int i = 0; i < 5; ++i)
		setValue(*five.presets.addNew(), "old", {1});
	const CAudioPreset* first = five.presets[0];
	ASSERT_EQ(loadFrom(five, saved), nullptr);
	EXPECT_EQ(text(five.name), "Session Bank");
	ASSERT_EQ(five.presets.count(), 2);
	EXPECT_EQ(five.presets[0], first); // preset objects are reused
	// Loading keeps the saved order, b then A; sorting is left to copySorted.
	EXPECT_EQ(text(five.presets[1]->name), "A");
	EXPECT_TRUE(five.presets[0]->values.isEmpty());

	ASSERT_EQ(loadFrom(five, hexBytes("00 00 00 00 00 00 00 00")), nullptr);
	EXPECT_EQ(five.presets.count(), 0);
	// A damaged count fails before anything is made; the bank keeps what it held.
	ASSERT_EQ(loadFrom(five, saved), nullptr);
	// As a signed number this count is negative. It is read as an empty bank, without an error,
	// like the negative count in a preset record.
	EXPECT_EQ(takeFirstLine(loadFrom(five, hexBytes("00 00 00 00 00 00 00 80"))), "");
	// ff ff ff 7f is 2147483647, low byte first. Holding the count against the one byte left stops
	// a damaged number from asking for a huge list.
	EXPECT_EQ(takeFirstLine(loadFrom(five, hexBytes("00 00 00 00 ff ff ff 7f 00"))),
		"The bank claims 2147483647 presets but only 1 bytes are left.");
	EXPECT_EQ(five.presets.count(), 0);
	// A reader that takes fewer presets refuses the bank before it reads one.
	ASSERT_EQ(loadFrom(five, saved), nullptr);
	const Bytes three = bytesOf([&](COutputStream& out) {
		CAudioPresetBank bank;
		for (const char* name : {"x", "y", "z"})
			bank.presets.addNew()->name = name;
		return bank.save(out);
	});
	CMemoryReader reader(three.data(), static_cast<std::int32_t>(three.size()));
	// The second argument caps the count: 3 against 2 is refused, and the two presets loaded
	// before, b and A, stay.
	EXPECT_EQ(takeFirstLine(five.load(reader, 2)), "The bank holds 3 presets, more than the 2 it may hold.");
	ASSERT_EQ(five.presets.count(), 2);
	EXPECT_EQ(text(five.presets[1]->name), "A");

	CAudioPresetBank letters;
	letters.name = "Letters";
	for (const char* name : {"b", "A", "c", "a"})
		letters.presets.addNew()->name = name;
	CAudioPresetBank sorted;
	// The source order is b, A, c, a. The sorted bank takes over the name and reads A, a, b, c.
	letters.copySorted(sorted);
	EXPECT_EQ(text(sorted.name), "Letters");
	ASSERT_EQ(sorted.presets.count(), 4);
	EXPECT_EQ(text(sorted.presets[0]->name) + text(sorted.presets[1]->name) + text(sorted.presets[2]->name) +
			text(sorted.presets[3]->name),
		"Aabc");
	// Both are the preset "A", but the sorted bank holds an object of its own and does not share
	// the source's.
	EXPECT_NE(sorted.presets[0], letters.presets[1]);
}

TEST(CAudioPresetBank, LoadsChunksFromFiles)
{
	zem_test::TempFolder folder;
	CAudioPreset preset;
	preset.name = "p";
	setValue(preset, "k", {1, 2, 3});
	CAudioPresetBank bank;
	bank.name = "Bank";
	bank.presets.add(preset);
	writeFile(folder.file("p.cpf"), bytesOf([&](COutputStream& out) { return preset.saveChunk(out); }));
	writeFile(folder.file("b.cbf"), bytesOf([&](COutputStream& out) { return bank.saveChunk(out); }));

	CAudioPresetBank loadedBank;
	ASSERT_EQ(takeFirstLine(loadedBank.loadFromResource(folder.string("b.cbf"))), "");
	ASSERT_EQ(loadedBank.presets.count(), 1);
	EXPECT_EQ(valueOf(*loadedBank.presets[0], "k"), (Bytes{1, 2, 3}));
	CAudioPreset loadedPreset;
	ASSERT_EQ(takeFirstLine(loadedPreset.loadFromResource(folder.string("p.cpf"))), "");
	EXPECT_EQ(text(loadedPreset.name), "p");

	// The IDs are the first four header bytes read as one number, low byte first: 1936879713 is
	// 73727061 in hex, the "aprs" of a preset, and 1802396257 is 6b6e6261, the "abnk" of a bank.
	EXPECT_EQ(takeFirstLine(loadedBank.loadFromResource(folder.string("p.cpf"))),
		"Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");
	EXPECT_EQ(takeFirstLine(loadedPreset.loadFromResource(folder.string("b.cbf"))),
		"Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
	EXPECT_NE(loadedPreset.loadFromResource(folder.string("missing.cpf")), nullptr);
	// The refused preset file has not cost the bank the preset it loaded earlier.
	EXPECT_EQ(loadedBank.presets.count(), 1);
}

TEST(CAudioPresetBank, FuzzedRecordsFailCleanly)
{
	CAudioPresetBank bank;
	bank.name = "Bank";
	for (const char* name : {"x", "y"})
	{
		CAudioPreset* preset = bank.presets.addNew();
		preset->name = name;
		setValue(*preset, "a", {1, 2});
		setValue(*preset, "b", {3});
	}
	const Bytes saved = bytesOf([&](COutputStream& out) { return bank.save(out); });
	// A fixed seed gives the same damage on each run, so a failing round can be repeated.
	std::mt19937 random(7);
	for (int round = 0; round < 3000; ++round)
	{
		Bytes damaged = saved;
		// Applies one to three mutations, by round % 3. The empty check ends the loop before the
		// modulo could divide by a size of zero.
		for (int m = 0; m < 1 + round % 3 && !damaged.empty(); ++m)
			zem_test::mutateAt(damaged, random() % damaged.size(), random);
		CAudioPresetBank target;
		target.presets.addNew()->name = "keep";
		// Some damage still loads, for instance a changed value byte, and then nothing is checked.
		// On an error the bank must hold its one preset "keep" as before.
		if (CErrorChain* error = loadFrom(target, damaged))
		{
			CErrorChain::release(error);
			ASSERT_EQ(target.presets.count(), 1);
			EXPECT_EQ(text(target.presets[0]->name), "keep");
		}
		CAudioPreset preset;
		// Reads the bank's bytes as a preset. Either outcome is accepted; what counts is that the
		// load comes back, and an error is released.
		CErrorChain::release(loadFrom(preset, damaged));
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
