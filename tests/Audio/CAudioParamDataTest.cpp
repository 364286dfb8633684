/*
 * Exercises a parameter data set: how it numbers its items, answers typed lookups, copies between
 * sets, and saves and loads. Sets are built in memory or loaded from hex bytes through a memory
 * reader, then compared by lookup or by their saved bytes. The stream is an item count, then
 * index, type, length and payload for each item, as little-endian 32-bit numbers before the
 * payload.
 */
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItemRaw.h"

#include "Core/CMemoryReader.h"
#include "Core/CString.h"
#include "support/ErrorText.h"
#include "support/ParamTestSupport.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::hexBytes;

namespace {

CErrorChain* loadSet(CAudioParamData& set, const std::vector<std::uint8_t>& bytes)
{
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return set.load(reader);
}

std::vector<std::uint8_t> saveSet(const CAudioParamData& set)
{
	return zem_test::bytesOf([&](COutputStream& out) { return set.save(out); });
}

} // namespace

TEST(CAudioParamData, IndicesOnlyGrow)
{
	CAudioParamData set;
	EXPECT_EQ(set.addString("a"), 1);
	EXPECT_EQ(set.addEmptyRaw(), 2);
	EXPECT_EQ(set.addString("c"), 3);
	// The count drops from 3 to 2, but the next string gets 4 and not the freed 2, so an index
	// kept elsewhere does not come to name a different item.
	set.releaseItem(2);
	set.releaseItem(42); // absent: nothing happens
	EXPECT_EQ(set.count(), 2);
	EXPECT_EQ(set.addString("d"), 4);

	// Loading continues after the highest index read.
	CAudioParamData loaded;
	// Index 5 is the one-byte string "A" and index 9 an empty raw item. The next index is
	// therefore 9 + 1 = 10, and the gap from 6 to 8 stays unused.
	ASSERT_EQ(loadSet(loaded, hexBytes("02 00 00 00 | 05 00 00 00 01 00 00 00 01 00 00 00 41 "
									   "| 09 00 00 00 02 00 00 00 00 00 00 00")),
		nullptr);
	EXPECT_EQ(loaded.getString(5), "A");
	EXPECT_EQ(loaded.addString("x"), 10);
}

TEST(CAudioParamData, TypedLookupsAndCopies)
{
	CAudioParamData set;
	CBuffer<std::uint8_t> bytes;
	bytes.resize(10);
	for (int i = 0; i < 10; ++i)
		bytes[i] = static_cast<std::uint8_t>(i + 1);
	// takeRaw leaves the caller's buffer empty, so the size has to be read from the set
	// afterwards.
	const std::int32_t raw = set.takeRaw(bytes);
	EXPECT_EQ(bytes.size(), 0);
	ASSERT_EQ(set.getRaw(raw).size(), 10);
	EXPECT_EQ(set.getRaw(raw)[9], 10);
	const std::int32_t text = set.addString("Left");

	// A lookup of the wrong type and one of an absent index give the same empty value. Only
	// findItem tells the two apart.
	EXPECT_EQ(set.getString(raw), "");
	EXPECT_EQ(set.getString(77), "");
	EXPECT_EQ(set.getRaw(text).size(), 0);
	EXPECT_EQ(set.getRaw(77).size(), 0);

	CAudioParamData other;
	// copyItem numbers the copy in the receiving set: the text is item 2 in set but becomes item 1
	// in other.
	EXPECT_EQ(other.copyItem(set, text, kParamDataString), 1);
	EXPECT_EQ(other.getString(1), "Left");
	// An index naming no item (outside data can hold one) gives an empty item of the type.
	const std::int32_t missing = other.copyItem(set, 99, kParamDataRaw);
	ASSERT_NE(other.findItem(missing), nullptr);
	EXPECT_EQ(other.findItem(missing)->getDataType(), kParamDataRaw);

	// Unlike copyItem, assign replaces what other held and keeps the source's indices, so both
	// sets save to the same bytes.
	other.assign(set);
	EXPECT_EQ(other.getLastIndex(), set.getLastIndex());
	EXPECT_EQ(other.getString(text), "Left");
	EXPECT_EQ(other.getRaw(raw).size(), 10);
	EXPECT_EQ(saveSet(other), saveSet(set));
}

TEST(CAudioParamData, StringsOfOneBlankLoadEmpty)
{
	CAudioParamData set;
	set.addString(" ");
	set.addString("");
	const std::vector<std::uint8_t> bytes = saveSet(set);
	// Saving keeps the blank as length 1 and byte 20. It turns into an empty string on loading,
	// while its item still exists.
	EXPECT_EQ(bytes, hexBytes("02 00 00 00 | 01 00 00 00 01 00 00 00 01 00 00 00 20 | 02 00 00 00 01 00 00 00 00 00 00 00"));
	CAudioParamData loaded;
	ASSERT_EQ(loadSet(loaded, bytes), nullptr);
	EXPECT_EQ(loaded.getString(1), "");
	EXPECT_EQ(loaded.getString(2), "");
	ASSERT_NE(loaded.findItem(1), nullptr);
}

TEST(CAudioParamData, DamagedStreamsFail)
{
	struct Case
	{
		const char* bytes;
		const char* message;
		int itemsLeft;
	};
	const Case cases[] = {
		{"02 00 00 00 | 01 00 00 00 01 00 00 00 01 00 00 00 41 | 02 00 00 00 03 00 00 00 00 00 00 00",
			"Unknown data type 3 encountered", 1},
		{"ff ff ff ff", "Invalid item count -1 in the data set.", 0},
		{"00 00 00 40 01 00 00 00", "Invalid item count 1073741824 in the data set.", 0},
		{"01 00 00 00 | 01 00 00 00 01 00 00 00 ff ff 00 00",
			"String length 65535 too long in readString().", 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.bytes);
		CAudioParamData set;
		// A failed load does not roll back: the old string is gone after a bad item count, which
		// leaves 0 items.
		set.addString("old");
		EXPECT_EQ(zem_test::takeFirstLine(loadSet(set, hexBytes(c.bytes))), c.message);
		EXPECT_EQ(set.count(), c.itemsLeft);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
