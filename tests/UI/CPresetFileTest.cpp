/*
 * Checks how preset and bank files are read: from a full path alone, and whole or not at all.
 * Records are serialised, altered if the case needs it, and then wrapped in a compressed block
 * with a chunk id, so that damage can be placed inside a block that is itself intact. Each refused
 * read has to leave the record held before it unchanged and give an error. The renaming of presets
 * from an older registry id to the current one is checked on banks in memory and follows the same
 * rule of all or nothing.
 */
#include "UI/CPresetFile.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CStaticInit.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/PresetFileFuzzCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Builds a whole file from a record: the id says whether the block is a bank or a preset. As the
// altered record is compressed here as it stands, the block around it is well formed and a reader
// has to find the fault in the record.
std::vector<std::uint8_t> wrapped(const std::vector<std::uint8_t>& record, std::uint32_t id)
{
	CBuffer<std::uint8_t> bytes;
	bytes.resize(static_cast<std::int32_t>(record.size()));
	// An empty vector may have a null data pointer, which memcpy must not be given even for 0
	// bytes.
	if (!record.empty())
		std::memcpy(bytes.data(), record.data(), record.size());
	CWriteSeqBuffer out;
	CErrorChain::release(out.writeCompressedData(bytes, id));
	CBuffer<std::uint8_t> file;
	out.takeData(file);
	return std::vector<std::uint8_t>(file.data(), file.data() + file.size());
}

// Serves banks and presets alike and gives the bare record, without the block that wrapped() adds.
template <typename Record>
std::vector<std::uint8_t> recordVector(const Record& record)
{
	const CBuffer<std::uint8_t> bytes = zem_test::presetFileRecordBytes(record);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Every value is 16 bytes filled with its own index, so "param-2" holds sixteen bytes of 2. A
// value that is lost, swapped or cut therefore shows when records are compared.
CAudioPreset presetNamed(const char* name, int values)
{
	CAudioPreset preset;
	preset.name = CString(name);
	for (int v = 0; v < values; ++v)
	{
		CBuffer<std::uint8_t>& value = preset.values.findOrInsert(CString("param-") + CString::fromInt(v))->value;
		value.resize(16);
		std::memset(value.data(), v, 16);
	}
	return preset;
}

class CPresetFileTest : public ::testing::Test
{
protected:
	// Runs once for the whole suite and not per test; the shutdown follows the last test.
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
};

// The file the dialog named and nothing else: an embedded resource of the same name, the
// standard input ("*") and names relative to the host's working folder are not read.
TEST_F(CPresetFileTest, ReadsOnlyTheFileAtAFullPath)
{
	const CResourceEntry* factory = CResourceReader::findResource(CString("FactoryROM.cbf"));
	ASSERT_NE(factory, nullptr);
	zem_test::TempFolder folder;
	// The embedded bank is written out unchanged, so the same bytes exist both as a resource and
	// as a file, under the same name.
	folder.write("FactoryROM.cbf", std::string(reinterpret_cast<const char*>(factory->data), static_cast<std::size_t>(factory->size)));
	CAudioPresetBank bank;
	ASSERT_EQ("", zem_test::takeText(CPresetFile::loadBank(folder.string("FactoryROM.cbf"), bank)));
	EXPECT_EQ(bank.presets.count(), 14) << "the embedded factory bank has the bank-file form";
	for (const char* path : {"FactoryROM.cbf", "*", "", "./FactoryROM.cbf"})
	{
		CAudioPresetBank untouched;
		// A name to lose: a refused path must leave it in place.
		untouched.name = CString("Held");
		EXPECT_NE("", zem_test::takeText(CPresetFile::loadBank(CString(path), untouched))) << path;
		EXPECT_EQ(zem_test::text(untouched.name), "Held") << path;
	}
	CAudioPreset preset;
	EXPECT_NE("", zem_test::takeText(CPresetFile::loadPreset(folder.string("FactoryROM.cbf"), preset))) << "a bank is no preset";
}

TEST_F(CPresetFileTest, PresetsOfTheRegistryOrItsOlderIdAreTaken)
{
	struct Case
	{
		std::vector<const char*> names;
		const char* compat;
		bool taken;
		std::vector<const char*> adopted;
	};
	// The id is the text before the first colon, so "zz99:B:c" belongs to "zz99". With "zz98" as
	// the older id, "zz98:A" becomes "zz99:A"; without it the bank is refused. One foreign or
	// plain name refuses the whole bank, and then "zz98:A" keeps its name too. An empty older id
	// does not match the empty id of ":A", and a bank without presets is taken.
	const Case cases[] = {
		{{"zz99:A", "zz99:B"}, "", true, {"zz99:A", "zz99:B"}},
		{{"zz98:A", "zz99:B:c"}, "zz98", true, {"zz99:A", "zz99:B:c"}},
		{{"zz98:A"}, "", false, {"zz98:A"}},
		{{"zz99:A", "ZMUS:B"}, "zz98", false, {"zz99:A", "ZMUS:B"}},
		{{"zz98:A", "Plain"}, "zz98", false, {"zz98:A", "Plain"}},
		{{":A"}, "", false, {":A"}},
		{{}, "", true, {}},
	};
	for (const Case& entry : cases)
	{
		CAudioPresetBank bank;
		for (const char* name : entry.names)
			bank.presets.addNew()->name = CString(name);
		EXPECT_EQ(CPresetFile::adoptRegistryId(bank, CString("zz99"), CString(entry.compat)), entry.taken) << entry.names.size();
		ASSERT_EQ(bank.presets.count(), static_cast<int>(entry.adopted.size()));
		for (int i = 0; i < bank.presets.count(); ++i)
			EXPECT_EQ(zem_test::text(bank.presets[i]->name), entry.adopted[static_cast<std::size_t>(i)]) << "nothing renamed when refused";
	}
	CAudioPresetBank mine;
	mine.presets.addNew()->name = CString("Plain");
	EXPECT_FALSE(CPresetFile::adoptRegistryId(mine, CString(), CString())) << "no registry heard yet";
}

// The record's bytes with the int32 at offset set to value.
std::vector<std::uint8_t> withInt32At(std::vector<std::uint8_t> record, std::size_t offset, std::int32_t value)
{
	// The record comes in by value, so the caller's stays intact for the next case. memcpy also
	// allows for an offset that is not a multiple of 4, which most counts here have.
	std::memcpy(record.data() + offset, &value, 4);
	return record;
}

// The added bytes are zeros, and the record before them is still complete, so nothing but the rule
// about filling the block exactly can refuse it.
std::vector<std::uint8_t> withBytesAfter(std::vector<std::uint8_t> record, std::size_t count)
{
	record.resize(record.size() + count, 0);
	return record;
}

// A record is taken only when it reads exactly to the end of its block with every count right;
// a count that says less than follows, one that says more, a negative one and bytes after the
// record all leave the held record and say why.
TEST_F(CPresetFileTest, ARecordIsTakenOnlyWhenItFillsItsBlockExactly)
{
	CAudioPresetBank bank;
	bank.name = CString("Drums");
	for (const char* name : {"zz99:Kick", "zz99:Snare", "zz99:Hat"})
		bank.presets.add(presetNamed(name, 3));
	const std::vector<std::uint8_t> bankRecord = recordVector(bank);
	const std::vector<std::uint8_t> presetRecord = recordVector(*bank.presets[0]);
	// Each count follows the record's name: a 4-byte length and the name's bytes.
	const std::size_t bankCount = 4 + std::strlen("Drums");
	// With "Drums" the bank's count lies at 4 + 5 = 9. The first preset begins after it at 13, and
	// its own count follows a 4-byte length and the 9 bytes of "zz99:Kick", at 26.
	const std::size_t firstPresetCount = bankCount + 4 + 4 + std::strlen("zz99:Kick");
	// In a record of its own the preset begins at 0, so its count lies at 4 + 9 = 13.
	const std::size_t presetCount = 4 + std::strlen("zz99:Kick");
	struct Case
	{
		const char* what;
		std::uint32_t id;
		std::vector<std::uint8_t> record;
	};
	const Case cases[] = {
		{"bank: 2 presets of 3", CAudioPresetBank::kChunkId, withInt32At(bankRecord, bankCount, 2)},
		{"bank: 4 presets of 3", CAudioPresetBank::kChunkId, withInt32At(bankRecord, bankCount, 4)},
		{"bank: -1 presets", CAudioPresetBank::kChunkId, withInt32At(bankRecord, bankCount, -1)},
		{"bank: 64 bytes after it", CAudioPresetBank::kChunkId, withBytesAfter(bankRecord, 64)},
		{"bank: a preset of 2 values of 3", CAudioPresetBank::kChunkId, withInt32At(bankRecord, firstPresetCount, 2)},
		{"bank: a preset of -1 values", CAudioPresetBank::kChunkId, withInt32At(bankRecord, firstPresetCount, -1)},
		{"preset: 2 values of 3", CAudioPreset::kChunkId, withInt32At(presetRecord, presetCount, 2)},
		{"preset: 4 values of 3", CAudioPreset::kChunkId, withInt32At(presetRecord, presetCount, 4)},
		{"preset: -1 values", CAudioPreset::kChunkId, withInt32At(presetRecord, presetCount, -1)},
		{"preset: 1 byte after it", CAudioPreset::kChunkId, withBytesAfter(presetRecord, 1)},
	};
	// Differs from the file's records in names and in the number of values, so a read that changed
	// just part of it would be noticed.
	CAudioPresetBank heldBank;
	heldBank.name = CString("Held");
	heldBank.presets.add(presetNamed("zz99:Held", 2));
	const CAudioPreset& heldPreset = *heldBank.presets[0];
	for (const Case& entry : cases)
	{
		const std::vector<std::uint8_t> file = wrapped(entry.record, entry.id);
		CMemoryReader reader(file.data(), static_cast<std::int32_t>(file.size()));
		if (entry.id == CAudioPresetBank::kChunkId)
		{
			// A fresh copy for every case, so that damage done by one could not hide in the next.
			CAudioPresetBank read = heldBank;
			EXPECT_NE("", zem_test::takeText(CPresetFile::readBank(reader, read))) << entry.what;
			EXPECT_TRUE(zem_test::samePresetFileRecords(read, heldBank)) << entry.what;
		}
		else
		{
			CAudioPreset read = heldPreset;
			EXPECT_NE("", zem_test::takeText(CPresetFile::readPreset(reader, read))) << entry.what;
			EXPECT_TRUE(zem_test::samePresetFileRecords(read, heldPreset)) << entry.what;
		}
	}
	// The same record without a change must read; otherwise the refusals above could come from the
	// wrapping and not from the altered bytes.
	const std::vector<std::uint8_t> intact = wrapped(bankRecord, CAudioPresetBank::kChunkId);
	CMemoryReader reader(intact.data(), static_cast<std::int32_t>(intact.size()));
	CAudioPresetBank read = heldBank;
	ASSERT_EQ("", zem_test::takeText(CPresetFile::readBank(reader, read)));
	EXPECT_TRUE(zem_test::samePresetFileRecords(read, bank));
}

// Mutated preset and bank files, at the file's bytes and at the record's inside an intact
// block (counts set to 2^31 - 1 among them): each reads whole or leaves the held record.
TEST_F(CPresetFileTest, SeededMutationsReadWholeOrLeaveTheRecord)
{
	CAudioPresetBank bank;
	bank.name = CString("Drums");
	for (const char* name : {"zz99:Kick", "zz99:Snare", "zz99:"})
		bank.presets.add(presetNamed(name, 3));
	const std::vector<std::vector<std::uint8_t>> records = {recordVector(bank), recordVector(*bank.presets[0])};
	// In the same order as the records above, because one index picks from both.
	const std::uint32_t ids[] = {CAudioPresetBank::kChunkId, CAudioPreset::kChunkId};
	std::mt19937 random(20261214);
	for (int round = 0; round < 3000; ++round)
	{
		// The round modulo 4 covers all combinations: 0 and 1 damage the finished file of a bank
		// and of a preset, 2 and 3 damage the record before it is wrapped.
		const std::size_t kind = static_cast<std::size_t>(round % 2);
		std::vector<std::uint8_t> file;
		if (round % 4 < 2)
		{
			file = wrapped(records[kind], ids[kind]);
			for (unsigned changes = 1 + random() % 3; changes > 0 && !file.empty(); --changes)
				zem_test::mutateAt(file, random() % file.size(), random);
		}
		else
		{
			std::vector<std::uint8_t> record = records[kind];
			if (random() % 2 == 0 && record.size() >= 4)
			{
				const std::uint32_t huge = 0x7FFFFFFF;
				// The remainder by size - 3 gives starts from 0 to size - 4, so the four bytes
				// always fit. The start is random, so the value may hit a count, a length or plain
				// data.
				std::memcpy(record.data() + random() % (record.size() - 3), &huge, 4);
			}
			else
				zem_test::mutateAt(record, random() % record.size(), random);
			file = wrapped(record, ids[kind]);
		}
		ASSERT_TRUE(zem_test::presetFilesReadSoundly(file.data(), file.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
