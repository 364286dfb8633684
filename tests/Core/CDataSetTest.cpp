/*
 * Runs a small CDataSet subclass through saving and loading, in memory and on disk, and checks
 * what remains when a step fails. The subclass supplies only read() and write(); the base class
 * calls them from saveToMemory(), loadFromMemory(), save() and load(). Failed loads must leave the
 * object as it was, and failed saves must leave the old file or buffer as it was. Errors come back
 * as chains that the tests release or hand on, null meaning success.
 */
#include "Core/CDataSet.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CString.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ResourceBlobs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;

namespace {

ZEM_ERROR_SOURCE("tests/CDataSetTest");

// A versioned name and a list of numbers, as a derived data set would store them.
class TestDataSet : public CDataSet
{
public:
	static constexpr std::uint32_t kVersion = 3;

	std::uint32_t getTypeTag() const override { return typeCode("tset"); }

	// Reads the fields in the order write() puts them: version, name, count, values. Everything
	// goes into locals first and the members are assigned after the last read has succeeded, so an
	// error at any point leaves the object unchanged. DamagedDataFailsCleanly depends on this.
	CErrorChain* read(CInputStream& stream) override
	{
		std::uint32_t version = 0;
		if (CErrorChain* error = stream.read(&version, 4))
			return ZEM_PASS_UP(error);
		if (version != kVersion)
			return ZEM_ERROR(nullptr, "@zemstr_TestDataSet_read_Version Unknown version %1.", CString::fromInt64(version));
		CString readName;
		if (CErrorChain* error = stream.readString(readName))
			return ZEM_PASS_UP(error);
		std::uint32_t count = 0;
		if (CErrorChain* error = stream.read(&count, 4))
			return ZEM_PASS_UP(error);
		// Checked before the vector is allocated, so a damaged count cannot ask for gigabytes. It
		// also keeps count * 4 at 400000 or less, well inside the signed 32-bit length that
		// stream.read() is given.
		if (count > 100000)
			return ZEM_ERROR(nullptr, "@zemstr_TestDataSet_read_Count Too many values (%1).", CString::fromInt64(count));
		std::vector<std::int32_t> readValues(count);
		if (count > 0)
			if (CErrorChain* error = stream.read(readValues.data(), static_cast<std::int32_t>(count * 4)))
				return ZEM_PASS_UP(error);
		name = readName;
		values = readValues;
		return nullptr;
	}

	CErrorChain* write(COutputStream& stream) override
	{
		const std::uint32_t version = kVersion;
		if (CErrorChain* error = stream.write(&version, 4))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.writeString(name))
			return ZEM_PASS_UP(error);
		// Fails after the version and the name are already in the stream, so the tests see a save
		// that breaks off half way, not one that never started.
		if (failWrite)
			return ZEM_ERROR(nullptr, "@zemstr_TestDataSet_write_Failed Cannot write the values.");
		const auto count = static_cast<std::uint32_t>(values.size());
		if (CErrorChain* error = stream.write(&count, 4))
			return ZEM_PASS_UP(error);
		return stream.write(values.data(), static_cast<std::int32_t>(count * 4));
	}

	bool sameAs(const TestDataSet& other) const { return name == other.name && values == other.values; }

	CString name;
	std::vector<std::int32_t> values;
	bool failWrite = false;
};

// The values run -3, 4, 11 and so on, so they include a negative number. The name holds a two-byte
// and a three-byte UTF-8 character; the second, the euro sign, does not fit in an 8-bit character.
// Equal counts give equal sets, which lets a test compare against a fresh sample().
TestDataSet sample(int count = 5)
{
	TestDataSet set;
	set.name.assignUTF8("spectrum \xC3\xA4 \xE2\x82\xAC");
	for (int i = 0; i < count; ++i)
		set.values.push_back(i * 7 - 3);
	return set;
}

std::vector<std::uint8_t> memoryImage(TestDataSet& set)
{
	CBuffer<std::uint8_t> bytes;
	EXPECT_EQ(set.saveToMemory(bytes), nullptr);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

CBuffer<std::uint8_t> bufferOf(const std::vector<std::uint8_t>& bytes)
{
	CBuffer<std::uint8_t> buffer;
	buffer.resize(static_cast<int>(bytes.size()));
	// memcpy must not be given a null pointer even for zero bytes, and data() of an empty vector
	// may be null.
	if (!bytes.empty())
		std::memcpy(buffer.data(), bytes.data(), bytes.size());
	return buffer;
}

// The last line is the location added most recently, that is by the outermost function that passed
// the error up. The chain stays with the caller, who still has to release it.
std::string lastLine(CErrorChain* chain)
{
	return zem_test::utf8Of(chain->line(chain->lineCount() - 1));
}

// Counts names other than the two dot entries that readdir() reports for a folder. A folder that
// cannot be opened also gives 0, so the tests compare with 1, the saved file itself.
int entryCount(const std::string& folder)
{
	int count = 0;
	if (DIR* handle = opendir(folder.c_str()))
	{
		while (const dirent* entry = readdir(handle))
			count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1 : 0;
		closedir(handle);
	}
	return count;
}

// Put in place of the real rename to make the last step of a save fail.
bool failingRename(const CString&, const CString&) { return false; }

} // namespace

TEST(CDataSet, MemoryAndFileRoundTrips)
{
	// 3000 values take 12000 bytes, so the image is much larger than the handful of bytes the
	// other tests use.
	TestDataSet original = sample(3000);
	CBuffer<std::uint8_t> image;
	ASSERT_EQ(original.saveToMemory(image), nullptr);
	TestDataSet fromMemory;
	ASSERT_EQ(fromMemory.loadFromMemory(image), nullptr);
	EXPECT_TRUE(fromMemory.sameAs(original));

	TempFolder tmp;
	ASSERT_EQ(original.save(tmp.string("set.bin")), nullptr);
	const std::vector<std::uint8_t> expected(image.data(), image.data() + image.size());
	const std::string onDisk = tmp.read("set.bin");
	EXPECT_EQ(std::vector<std::uint8_t>(onDisk.begin(), onDisk.end()), expected) << "no header of its own";
	TestDataSet fromFile;
	ASSERT_EQ(fromFile.load(tmp.string("set.bin")), nullptr);
	EXPECT_TRUE(fromFile.sameAs(original));

	// Saving over it replaces the whole content, a shorter one included.
	TestDataSet shorter = sample(1);
	ASSERT_EQ(shorter.save(tmp.string("set.bin")), nullptr);
	ASSERT_EQ(fromFile.load(tmp.string("set.bin")), nullptr);
	EXPECT_TRUE(fromFile.sameAs(shorter));
	EXPECT_EQ(entryCount(tmp.path()), 1) << "no temporary file left";
}

TEST(CDataSet, TrailingBytesAreIgnored)
{
	TestDataSet original = sample();
	std::vector<std::uint8_t> bytes = memoryImage(original);
	bytes.insert(bytes.end(), {1, 2, 3});
	TestDataSet loaded;
	ASSERT_EQ(loaded.loadFromMemory(bufferOf(bytes)), nullptr);
	EXPECT_TRUE(loaded.sameAs(original));
}

TEST(CDataSet, DamagedDataFailsCleanly)
{
	TestDataSet original = sample();
	const std::vector<std::uint8_t> good = memoryImage(original);
	// Nothing at all, a cut inside the four version bytes, a loss of the last byte of the last
	// value, and a cut after ten bytes, before the values begin. Three further cases below keep or
	// change bytes of the full image.
	std::vector<std::vector<std::uint8_t>> damaged = {
		{},
		{3, 0},
		std::vector<std::uint8_t>(good.begin(), good.end() - 1),
		std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
	};
	damaged.push_back(good);
	damaged.back()[0] = 9; // unknown version
	damaged.push_back(good);
	damaged.back()[4] = 0xFF; // string longer than the data
	damaged.back()[7] = 0x7F;
	TempFolder tmp;
	for (std::size_t i = 0; i < damaged.size(); ++i)
	{
		SCOPED_TRACE(i);
		// Two values, not the five in the damaged images, so a partly loaded object could not pass
		// for an untouched one.
		TestDataSet target = sample(2);
		CErrorChain* error = target.loadFromMemory(bufferOf(damaged[i]));
		ASSERT_NE(error, nullptr);
		EXPECT_NE(lastLine(error).find("Core/CDataSet"), std::string::npos);
		CErrorChain::release(error);
		EXPECT_TRUE(target.sameAs(sample(2))) << "content kept";

		tmp.write("damaged", std::string(damaged[i].begin(), damaged[i].end()));
		error = target.load(tmp.string("damaged"));
		ASSERT_NE(error, nullptr);
		EXPECT_NE(lastLine(error).find("Core/CDataSet"), std::string::npos);
		CErrorChain::release(error);
	}
}

TEST(CDataSet, LoadPrefersTheRegisteredResource)
{
	TestDataSet embedded = sample(4);
	// No file is written under this name, so the load can succeed only through the registered
	// bytes.
	zem_test::registerBlob("datasets/test.set", memoryImage(embedded));
	TestDataSet loaded;
	ASSERT_EQ(loaded.load(CString("datasets/test.set")), nullptr);
	EXPECT_TRUE(loaded.sameAs(embedded));

	// A name that is neither registered nor a file: the open message, then the resource
	// reader's location and this one's.
	TempFolder tmp;
	CErrorChain* error = loaded.load(tmp.string("missing.set"));
	ASSERT_NE(error, nullptr);
	EXPECT_NE(zem_test::utf8Of(error->line(0)).find("for reading"), std::string::npos);
	EXPECT_NE(zem_test::utf8Of(error->line(error->lineCount() - 2)).find("Core/CResourceReader"), std::string::npos);
	EXPECT_NE(lastLine(error).find("Core/CDataSet"), std::string::npos);
	CErrorChain::release(error);
}

TEST(CDataSet, FailedSaveKeepsTheOldFile)
{
	TempFolder tmp;
	TestDataSet old = sample(2);
	ASSERT_EQ(old.save(tmp.string("set.bin")), nullptr);
	const std::string before = tmp.read("set.bin");

	TestDataSet failing = sample(9);
	// write() now stops after the version and the name, while the old file holds a complete set.
	failing.failWrite = true;
	CErrorChain* error = failing.save(tmp.string("set.bin"));
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(zem_test::takeMessage(error), "Cannot write the values.");
	EXPECT_EQ(tmp.read("set.bin"), before);

	CReplacingFileWriter::setRenameFunction(failingRename);
	error = sample(7).save(tmp.string("set.bin"));
	// Put back before the next ASSERT, which may leave the test early; later saves in this process
	// would otherwise still use the failing rename.
	CReplacingFileWriter::setRenameFunction(nullptr);
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(tmp.read("set.bin"), before);
	EXPECT_EQ(entryCount(tmp.path()), 1) << "no temporary file left";

	// A folder that does not exist fails at once.
	error = old.save(tmp.string("no/such/folder/set.bin"));
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);

	// Nor does a failed memory image touch its target.
	CBuffer<std::uint8_t> target = bufferOf({1, 2});
	// The failing write has produced its first bytes by the time it stops, yet the target must
	// keep its two.
	error = failing.saveToMemory(target);
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(target.size(), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID
