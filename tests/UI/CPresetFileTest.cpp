#include "UI/CPresetFile.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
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

std::vector<std::uint8_t> wrapped(const std::vector<std::uint8_t>& record, std::uint32_t id)
{
	CBuffer<std::uint8_t> bytes;
	bytes.resize(static_cast<std::int32_t>(record.size()));
	if (!record.empty())
		std::memcpy(bytes.data(), record.data(), record.size());
	CWriteSeqBuffer out;
	CErrorChain::release(out.writeCompressedData(bytes, id));
	CBuffer<std::uint8_t> file;
	out.takeData(file);
	return std::vector<std::uint8_t>(file.data(), file.data() + file.size());
}

template <typename Record>
std::vector<std::uint8_t> recordVector(const Record& record)
{
	const CBuffer<std::uint8_t> bytes = zem_test::presetFileRecordBytes(record);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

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
	folder.write("FactoryROM.cbf", std::string(reinterpret_cast<const char*>(factory->data), static_cast<std::size_t>(factory->size)));
	CAudioPresetBank bank;
	ASSERT_EQ("", zem_test::takeText(CPresetFile::loadBank(folder.string("FactoryROM.cbf"), bank)));
	EXPECT_EQ(bank.presets.count(), 14) << "the embedded factory bank has the bank-file form";
	for (const char* path : {"FactoryROM.cbf", "*", "", "./FactoryROM.cbf"})
	{
		CAudioPresetBank untouched;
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

// Mutated preset and bank files, at the file's bytes and at the record's inside an intact
// block (counts set to 2^31 - 1 among them): each reads whole or leaves the held record.
TEST_F(CPresetFileTest, SeededMutationsReadWholeOrLeaveTheRecord)
{
	CAudioPresetBank bank;
	bank.name = CString("Drums");
	for (const char* name : {"zz99:Kick", "zz99:Snare", "zz99:"})
		bank.presets.add(presetNamed(name, 3));
	const std::vector<std::vector<std::uint8_t>> records = {recordVector(bank), recordVector(*bank.presets[0])};
	const std::uint32_t ids[] = {CAudioPresetBank::kChunkId, CAudioPreset::kChunkId};
	std::mt19937 random(20261214);
	for (int round = 0; round < 3000; ++round)
	{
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
