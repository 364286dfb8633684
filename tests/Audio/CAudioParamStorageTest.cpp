/*
 * Exercises the storage that holds parameter values as rows of doubles, one row per group, with
 * default elements behind them. The helpers build a real or string storage through the same calls
 * the tests examine: reset, then setDefaultElements, then setValues with a block whose format was
 * taken from the storage. String and raw values are doubles that index items in a data set, so
 * many checks count items as well as values. The tests cover block writes, parsing of default
 * text, saving and loading, range checks and clamping, block messages, and damaged input. Loads
 * need a storage that was reset to the expected format first, and a failed load must leave the
 * target as it was.
 */
#include "Audio/CAudioParamStorage.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CString.h"
#include "support/AllocationHook.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/ParamStorageFuzzCheck.h"
#include "support/ParamTestSupport.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::elementOf;
using zem_test::groupOf;
using zem_test::hexBytes;
using zem_test::loadStorage;
using zem_test::saveStorage;
using zem_test::textsOf;

namespace {

using Values = std::vector<double>;

// A real storage of element size 1 with the given defaults and groups.
void fillReal(CAudioParamStorage& storage, const Values& defaults, const std::vector<Values>& groups)
{
	// The format has to be set before the defaults and values, because setValues ignores blocks
	// whose format differs from the storage's.
	storage.reset(1, kParamDataReal, false, false);
	storage.setDefaultElements(defaults.data(), static_cast<std::int32_t>(defaults.size()), nullptr);
	for (std::size_t g = 0; g < groups.size(); ++g)
	{
		CAudioParamValueBlock block;
		// Takes the format from the storage, so that only the group, range and values are left to
		// fill in. A block of another element size would be dropped without an error.
		storage.setBlockFormat(block);
		block.group = static_cast<std::int32_t>(g);
		block.elementCount = static_cast<std::int32_t>(groups[g].size());
		// The block only points at the caller's vector, which has to stay alive until setValues
		// returns.
		block.values = groups[g].data();
		storage.setValues(block);
	}
}

// A string storage whose default is "def" and whose groups hold the texts.
void fillStrings(CAudioParamStorage& storage, const std::vector<std::vector<const char*>>& groups)
{
	// String values are stored as doubles holding the index of an item in a data set, so a block
	// of strings needs both its index array and the data set those indices refer to.
	storage.reset(1, kParamDataString, false, false);
	// One source data set serves the default and all groups. It may die with this function because
	// the storage ends up with items of its own: ten texts and the default give it a count of 11
	// in StringWritesOwnTheirItems.
	CAudioParamData texts;
	const double def = texts.addString("def");
	storage.setDefaultElements(&def, 1, &texts);
	for (std::size_t g = 0; g < groups.size(); ++g)
	{
		// Has to outlive the setValues call below, as the block keeps only a pointer to its data.
		Values indices;
		for (const char* text : groups[g])
			indices.push_back(texts.addString(text));
		CAudioParamValueBlock block;
		storage.setBlockFormat(block);
		block.group = static_cast<std::int32_t>(g);
		block.elementCount = static_cast<std::int32_t>(indices.size());
		block.values = indices.data();
		block.dataSet = &texts;
		storage.setValues(block);
	}
}

// Builds a block in the storage's format that points into values without copying them. A braced
// list passed as values lives only to the end of the full expression, so such a block must be used
// in the same statement or given another pointer. The count is the number of doubles, which equals
// the number of elements only at element size 1; for larger elements the caller sets it
// afterwards.
CAudioParamValueBlock blockFor(const CAudioParamStorage& storage, std::int32_t group, std::int32_t offset,
	const Values& values, bool isReplacing = false)
{
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.group = group;
	block.elementOffset = offset;
	block.elementCount = static_cast<std::int32_t>(values.size());
	block.values = values.data();
	block.isReplacing = isReplacing;
	return block;
}

} // namespace

TEST(CAudioParamStorage, WritesFollowTheDefaultElementRule)
{
	// Each case starts from a fresh storage holding the rows in before, applies one write, and
	// compares all rows with after.
	struct Case
	{
		const char* name;
		Values defaults;
		std::vector<Values> before;
		std::int32_t group;
		std::int32_t offset;
		Values values;
		bool isReplacing;
		std::vector<Values> after;
	};
	// A gap element takes the default of its own index if there is one, otherwise the first
	// default. With defaults 10, 11, 12 and a write at offset 4 over two elements, element 2
	// becomes 12 and element 3 becomes 10. A replacing write ends the row at offset plus count, so
	// offset 4 with one value cuts ten elements to five. A write to ALL_GROUPS leaves a single
	// row, whatever the count was before.
	const Case cases[] = {
		{"new group 3", {0.5}, {}, 3, 0, {9}, false, {{}, {}, {}, {9}}},
		{"gap from three defaults", {10, 11, 12}, {{1, 2}}, 0, 4, {9}, false, {{1, 2, 12, 10, 9}}},
		{"gap from one default", {10}, {{1, 2}}, 0, 4, {9}, false, {{1, 2, 10, 10, 9}}},
		{"overwrite inside", {0}, {{1, 2, 3}}, 0, 1, {9}, false, {{1, 9, 3}}},
		{"replacing shrinks", {0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, 0, 4, {40}, true, {{0, 1, 2, 3, 40}}},
		{"replacing with nothing", {0}, {{1, 2, 3}}, 0, 0, {}, true, {{}}},
		{"all groups", {0}, {{1}, {2}, {3}, {4}}, ALL_GROUPS, 0, {7}, false, {{7}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CAudioParamStorage storage;
		fillReal(storage, c.defaults, c.before);
		storage.setValues(blockFor(storage, c.group, c.offset, c.values, c.isReplacing));
		// Stops the test on a wrong count, since the loop below would otherwise read rows that are
		// not there.
		ASSERT_EQ(storage.groupCount, static_cast<std::int32_t>(c.after.size()));
		for (std::size_t g = 0; g < c.after.size(); ++g)
			EXPECT_EQ(groupOf(storage, static_cast<std::int32_t>(g)), c.after[g]) << "group " << g;
	}

	// Groups and elements not held read as defaults; after ALL_GROUPS every group reads the block.
	CAudioParamStorage storage;
	// Two defaults tell the fallback apart from wrapping around: element 7 must read 0.5, the
	// first default, while 7 modulo 2 would pick 0.25.
	fillReal(storage, {0.5, 0.25}, {});
	storage.setValues(blockFor(storage, 3, 0, {9}));
	EXPECT_EQ(elementOf(storage, 1, 0), Values{0.5});
	EXPECT_EQ(elementOf(storage, 1, 1), Values{0.25});
	EXPECT_EQ(elementOf(storage, 3, 7), Values{0.5});
	storage.setValues(blockFor(storage, ALL_GROUPS, 0, {7}));
	EXPECT_EQ(elementOf(storage, 3, 0), Values{7});
	// The write to all groups also replaced the two defaults with its one value, which is how
	// groups without a row come to read 7.
	EXPECT_EQ(storage.getDefaultElementCount(), 1);
}

// Each block departs from the storage in one respect and is otherwise valid, so a write that got
// through would show 5 or 6 in group 0.
TEST(CAudioParamStorage, BlocksOfAnotherFormatChangeNothing)
{
	CAudioParamStorage storage;
	fillReal(storage, {0}, {{1, 2}});
	const Values pair = {5, 6};
	CAudioParamValueBlock block = blockFor(storage, 0, 0, pair);
	block.elementSize = 2;
	// One element of two values still covers exactly the two doubles of pair, which leaves the
	// element size as the only mismatch.
	block.elementCount = 1;
	storage.setValues(block);
	block = blockFor(storage, 0, 0, pair);
	block.isSingleGroup = true;
	storage.setValues(block);
	// Group -1 is refused as a bad index and is not taken for ALL_GROUPS, which would have
	// overwritten the row.
	block = blockFor(storage, -1, 0, pair);
	storage.setValues(block);
	block = blockFor(storage, 0, -3, pair);
	storage.setValues(block);
	EXPECT_EQ(groupOf(storage, 0), (Values{1, 2}));

	// This storage was never reset, so even a block that is well formed for another storage finds
	// no matching format here.
	CAudioParamStorage unset;
	unset.setValues(blockFor(storage, 0, 0, pair));
	EXPECT_EQ(unset.groupCount, 0);
}

TEST(CAudioParamStorage, StringWritesOwnTheirItems)
{
	CAudioParamStorage storage;
	fillStrings(storage, {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}});
	EXPECT_EQ(storage.dataSet.count(), 11); // ten values and the default
	CAudioParamData texts;
	const Values one = {static_cast<double>(texts.addString("X"))};
	// Replacing from element 4 keeps a to d and drops the six items e to j. Five values and the
	// default then make 6 items, which shows that overwritten items leave the data set.
	CAudioParamValueBlock block = blockFor(storage, 0, 4, one, true);
	block.dataSet = &texts;
	storage.setValues(block);
	EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "b", "c", "d", "X"}));
	EXPECT_EQ(storage.dataSet.count(), 6);

	// A gap is filled with clones of the default, one item per element.
	block.elementOffset = 7;
	block.isReplacing = false;
	storage.setValues(block);
	EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "b", "c", "d", "X", "def", "def", "X"}));
	EXPECT_EQ(storage.dataSet.count(), 9);

	// Writing the storage's own values back (its own data set and array) is safe.
	const double* own = storage.getGroupValues(0);
	// The temporary vector only supplies the count of 2; its pointer dangles after this statement
	// and is replaced on the next line. The write puts a and b at offset 1 behind the kept a,
	// giving a, a, b, and with the default 4 items.
	block = blockFor(storage, 0, 1, Values(own, own + 2), true);
	block.values = own;
	block.dataSet = &storage.dataSet;
	storage.setValues(block);
	EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "a", "b"}));
	EXPECT_EQ(storage.dataSet.count(), 4);

	block.group = ALL_GROUPS;
	block.elementOffset = 0;
	storage.setValues(block);
	EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "a"}));
	EXPECT_EQ(storage.dataSet.count(), 4); // two values and two default elements
}

TEST(CAudioParamStorage, ParsesDefaultValues)
{
	zem_test::CNumberConverter converter;
	struct Case
	{
		// The text separates elements with commas, groups with semicolons, and the values inside
		// one element with blanks.
		const char* text;
		std::int32_t elementSize;
		std::int32_t dataType;
		// First line of the expected error; an empty text stands for success.
		const char* error;
		std::vector<Values> groups;
	};
	// The position in a message is the index where the element ended too early: 1 is the comma in
	// "1,2", and 5 is the end of "1 2;3". A blank after a comma is an error, as is empty text for
	// a real parameter.
	const Case cases[] = {
		{"1 2,3 4", 2, kParamDataReal, "", {{1, 2, 3, 4}}},
		{"1,2", 2, kParamDataReal, "Not enough default elements at pos 1.", {}},
		{"1 2 3", 2, kParamDataReal, "Default values parsing error.", {}},
		{"1 2, 3 4", 2, kParamDataReal, "Default values parsing error.", {}},
		{"31,125,500,2000,8000", 1, kParamDataReal, "", {{31, 125, 500, 2000, 8000}}},
		{"5.0,1,79;2", 1, kParamDataReal, "", {{5, 1, 79}, {2}}},
		{"1 2;3", 2, kParamDataReal, "Not enough default elements at pos 5.", {}},
		{"", 1, kParamDataReal, "Default values parsing error.", {}},
		{"abc", 1, kParamDataReal, "Default values parsing error.", {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		CAudioParamInfo info;
		zem_test::setUpInfo(info, c.elementSize, c.dataType, &converter);
		CAudioParamStorage storage;
		EXPECT_EQ(zem_test::takeFirstLine(storage.parseDefValues(c.text, info)), c.error);
		if (*c.error != 0)
			continue;
		ASSERT_EQ(storage.groupCount, static_cast<std::int32_t>(c.groups.size()));
		for (std::size_t g = 0; g < c.groups.size(); ++g)
			EXPECT_EQ(groupOf(storage, static_cast<std::int32_t>(g)), c.groups[g]);
		// The first group also becomes the default elements, so "5.0,1,79;2" leaves the defaults
		// 5, 1 and 79.
		EXPECT_EQ(Values(storage.defaultElements.data(), storage.defaultElements.data() + storage.defaultElements.size()),
			c.groups[0]);
	}

	CAudioParamInfo info;
	// Strings are taken as they stand, so no number converter is needed.
	zem_test::setUpInfo(info, 1, kParamDataString, nullptr);
	CAudioParamStorage strings;
	ASSERT_EQ(strings.parseDefValues("L,R,IN3", info), nullptr);
	EXPECT_EQ(textsOf(strings, 0), (std::vector<std::string>{"L", "R", "IN3"}));
	// Unlike for real values, empty text is valid for strings and gives one element holding an
	// empty string.
	CAudioParamStorage empty;
	ASSERT_EQ(empty.parseDefValues("", info), nullptr);
	EXPECT_EQ(textsOf(empty, 0), (std::vector<std::string>{""}));
	EXPECT_EQ(empty.getDefaultElementCount(), 1);
}

// Compares with literal bytes because a round trip would still pass if saving and loading changed
// together, while data saved earlier would no longer load.
TEST(CAudioParamStorage, SavesExactBytes)
{
	CAudioParamStorage real;
	fillReal(real, {0}, {{0.5, 0.25}});
	EXPECT_EQ(saveStorage(real), hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 "
										  "00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 d0 3f"));

	CAudioParamStorage strings;
	fillStrings(strings, {{"L", "R"}});
	EXPECT_EQ(saveStorage(strings), hexBytes("01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 | "
											 "02 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 4c "
											 "02 00 00 00 01 00 00 00 01 00 00 00 52 | 02 00 00 00 01 00 00 00 02 00 00 00"));

	// A group the storage does not hold is saved as its default elements.
	EXPECT_EQ(saveStorage(real, 5), hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 "
											 "00 00 00 00 00 00 00 00"));
	CAudioParamStorage group1;
	fillReal(group1, {0}, {});
	// Saving one group writes a complete storage with a single row, which then loads as group 0.
	ASSERT_EQ(loadStorage(group1, saveStorage(real, 0)), nullptr);
	EXPECT_EQ(groupOf(group1, 0), (Values{0.5, 0.25}));
}

TEST(CAudioParamStorage, SaveLoadSaveIsIdentical)
{
	CAudioParamStorage real;
	fillReal(real, {0}, {{1.5, -2}, {}, {3}});
	// A write without values beyond the last row, so that the group count check below also covers
	// groups that hold no elements.
	real.setValues(blockFor(real, 4, 0, {}));
	CAudioParamStorage strings;
	fillStrings(strings, {{"L", "R"}, {}, {"", "üñí"}});
	CAudioParamStorage raw;
	raw.reset(1, kParamDataRaw, false, false);
	CAudioParamData bytes;
	CBuffer<std::uint8_t> block;
	block.resize(100);
	for (int i = 0; i < 100; ++i)
		block[i] = static_cast<std::uint8_t>(i);
	// Braces evaluate from left to right, so the filled item is added before the empty one.
	// Parentheses of a function call would not fix that order.
	const Values rawValues = {double(bytes.addRaw(block)), double(bytes.addEmptyRaw())};
	CAudioParamValueBlock rawBlock = blockFor(raw, 1, 0, rawValues);
	rawBlock.dataSet = &bytes;
	raw.setValues(rawBlock);

	for (CAudioParamStorage* storage : {&real, &strings, &raw})
	{
		// Comparing the bytes of two saves covers values, row lengths and item contents for the
		// three data types without a comparison written for each.
		const std::vector<std::uint8_t> first = saveStorage(*storage);
		CAudioParamStorage copy;
		// The copy takes over the element size and data type first, since a load refuses data of
		// another format instead of adopting it.
		copy.reset(storage->elementSize, storage->dataType, false, false);
		ASSERT_EQ(loadStorage(copy, first), nullptr);
		EXPECT_EQ(copy.groupCount, storage->groupCount);
		EXPECT_EQ(saveStorage(copy), first);
	}
	CAudioParamStorage copy;
	copy.reset(1, kParamDataString, false, false);
	ASSERT_EQ(loadStorage(copy, saveStorage(strings)), nullptr);
	EXPECT_EQ(textsOf(copy, 2), (std::vector<std::string>{"", "üñí"}));
}

// Every group reads a single-group storage's row 0: stored rows of other groups (earlier versions
// wrote them when a host set another group's host parameter of such a parameter) are dropped, with
// their items. A load alone keeps every row (descriptions keep default rows of several groups).
TEST(CAudioParamStorage, StoredRowsNoGroupReadsAreDropped)
{
	CAudioParamStorage real;
	fillReal(real, {0}, {{0.0}, {1.0}, {}, {1.0}});
	CAudioParamStorage realCopy;
	// The third argument makes this a single-group storage, although the data loaded into it was
	// saved from one with four rows.
	realCopy.reset(1, kParamDataReal, true, false);
	ASSERT_EQ(loadStorage(realCopy, saveStorage(real)), nullptr);
	EXPECT_EQ(realCopy.groupCount, 4);
	realCopy.dropUnreadGroups();
	EXPECT_EQ(realCopy.groupCount, 1);
	EXPECT_EQ(groupOf(realCopy, 0), Values{0.0});
	// Reading group 3 gives 0.0 from row 0, not the 1.0 that was stored for group 3.
	EXPECT_EQ(*realCopy.getElement(3, 0), 0.0);

	CAudioParamStorage strings;
	fillStrings(strings, {{"L", "R"}, {"x"}, {"y", "z"}});
	CAudioParamStorage stringCopy;
	stringCopy.reset(1, kParamDataString, true, false);
	ASSERT_EQ(loadStorage(stringCopy, saveStorage(strings)), nullptr);
	stringCopy.dropUnreadGroups();
	EXPECT_EQ(stringCopy.groupCount, 1);
	EXPECT_EQ(textsOf(stringCopy, 0), (std::vector<std::string>{"L", "R"}));
	// Only L and R remain; x, y and z went with their rows. There is no default item to count, as
	// this storage was never given defaults.
	EXPECT_EQ(stringCopy.dataSet.count(), 2);

	// In a storage with separate groups each row can be read, so the same call must keep all four.
	CAudioParamStorage perGroup;
	perGroup.reset(1, kParamDataReal, false, false);
	ASSERT_EQ(loadStorage(perGroup, saveStorage(real)), nullptr);
	perGroup.dropUnreadGroups();
	EXPECT_EQ(perGroup.groupCount, 4);
}

TEST(CAudioParamStorage, FailedLoadsKeepEverything)
{
	CAudioParamStorage source;
	fillReal(source, {0}, {{1, 2}, {3}});
	std::vector<std::uint8_t> valid = saveStorage(source);
	std::vector<std::uint8_t> esize2 = valid;
	// The version starts at byte 0 and the element size at byte 4. Changing the lowest byte of
	// either gives a stream that is damaged in just that field.
	esize2[4] = 2;
	std::vector<std::uint8_t> version2 = valid;
	version2[0] = 2;
	// One byte less leaves 7 of the 8 bytes of the last value, so the load fails only after the
	// first row has been read in full.
	std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 1);
	struct Case
	{
		std::vector<std::uint8_t> bytes;
		const char* message;
	};
	// The claimed size has to be computed in more than 32 bits: 2147483647 elements of 8 bytes are
	// 17179869176 bytes, which in 32 signed bits would wrap to -8 and slip under a check against
	// the bytes left.
	const Case cases[] = {
		{esize2, "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
		{version2, "Unsupported data set version 2."},
		{hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 ff ff ff ff"), "Invalid group count -1 in the data set."},
		{hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 04 00 00"), "Invalid group count 1025 in the data set."},
		{hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 fe ff ff ff"),
			"Invalid element count -2 in the data set."},
		{hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 ff ff ff 7f"),
			"The data set claims 17179869176 bytes but only 0 are left."},
		{truncated, "The data set claims 8 bytes but only 7 are left."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		CAudioParamStorage target;
		// The target's row differs from the rows in the source, so any part of a failed load that
		// was kept would show.
		fillReal(target, {0}, {{7, 8, 9}});
		EXPECT_EQ(zem_test::takeFirstLine(loadStorage(target, c.bytes)), c.message);
		EXPECT_EQ(target.groupCount, 1);
		EXPECT_EQ(groupOf(target, 0), (Values{7, 8, 9}));
	}

	// A string storage keeps its texts and items too.
	CAudioParamStorage strings;
	fillStrings(strings, {{"keep", "me"}});
	std::vector<std::uint8_t> stringVersion2 = saveStorage(strings);
	stringVersion2[0] = 2;
	EXPECT_EQ(zem_test::takeFirstLine(loadStorage(strings, stringVersion2)), "Unsupported data set version 2.");
	// A cut at the end lets the load begin normally and fail late, when some texts may already
	// have been read. The storage must still hold its two texts and the default, 3 items in all.
	std::vector<std::uint8_t> cut = saveStorage(strings);
	cut.resize(cut.size() - 2);
	EXPECT_NE(loadStorage(strings, cut), nullptr);
	EXPECT_EQ(textsOf(strings, 0), (std::vector<std::string>{"keep", "me"}));
	EXPECT_EQ(strings.dataSet.count(), 3);

	// A stream that cannot tell its size still never allocates for a count it does not hold.
	const std::vector<std::uint8_t> claim = hexBytes("01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 ff ff ff 7f 00");
	zem::test::CSequentialInput unknownSize(claim);
	CAudioParamStorage real;
	fillReal(real, {0}, {{1}});
	EXPECT_NE(real.load(unknownSize), nullptr);
	EXPECT_EQ(groupOf(real, 0), Values{1});
}

TEST(CAudioParamStorage, ClampsIntoRanges)
{
	zem_test::CNumberConverter converter;
	CAudioParamInfo info;
	zem_test::setUpInfo(info, 2, kParamDataReal, &converter, 0.0, 1.0);
	info.minValues[1] = 0.999; // a downward range, as ratios have
	info.maxValues[1] = 0.05;
	CAudioParamStorage storage;
	storage.reset(2, kParamDataReal, false, false);
	// Elements are stored as pairs, so even positions belong to the first range and odd ones to
	// the second. In the downward range the minimum is the larger number: 2 becomes 0.999 and 0.01
	// becomes 0.05. NaN goes to the minimum of its range, here 0 and 0.999.
	const Values values = {-1, 2, 2, 0.01, NAN, NAN, 0.5, 0.5};
	// The empty list only sets up the format. The count is set by hand because eight doubles are
	// four elements of size 2.
	CAudioParamValueBlock block = blockFor(storage, 0, 0, {});
	block.values = values.data();
	block.elementCount = 4;
	storage.setValues(block);
	storage.clampToRange(info);
	EXPECT_EQ(groupOf(storage, 0), (Values{0, 0.999, 1, 0.05, 0, 0.999, 0.5, 0.5}));
}

// Values from outside pass when finite and within their range, or past an end by no more than a
// rounding hair: earlier versions stored the ratio at 20:1 and key filter frequencies at their
// ends so, and refusing those lost the whole state. Anything further out is refused.
TEST(CAudioParamStorage, ChecksValuesAgainstTheRangesUpToARoundingHair)
{
	zem_test::CNumberConverter converter;
	CAudioParamInfo ratio;
	zem_test::setUpInfo(ratio, 1, kParamDataReal, &converter, 0.999, 0.05); // "1:1" down to "20:1"
	CAudioParamInfo frequency;
	zem_test::setUpInfo(frequency, 1, kParamDataReal, &converter, 20.0, 16000.0);
	// The accepted overshoots are of the size of double rounding, about 5e-17 below 0.05 and 2e-12
	// above 16000. The ratio range is 0.949 wide, so 0.949e-9 past its end is a billionth of the
	// range and already too far.
	const struct
	{
		const char* name;
		const CAudioParamInfo* info;
		double value;
		bool isAccepted;
	} cases[] = {
		{"20:1", &ratio, 0.05, true},
		{"1:1", &ratio, 0.999, true},
		{"20:1 as tan(atan(max)) wrote it", &ratio, 0.049999999999999954, true},
		{"1:1 a rounding hair up", &ratio, std::nextafter(0.999, 1.0), true},
		{"20.04:1", &ratio, 0.0499, false},
		{"a billionth of the range past 20:1", &ratio, 0.05 - 0.949e-9, false},
		{"1:1.01", &ratio, 1.01, false},
		{"16 kHz as exp(log) wrote it", &frequency, 16000.000000000002, true},
		{"20 Hz as exp(log) wrote it", &frequency, 19.999999999999996, true},
		{"16000.001 Hz", &frequency, 16000.001, false},
		{"19.99 Hz", &frequency, 19.99, false},
		{"infinity", &frequency, INFINITY, false},
		{"NaN", &frequency, NAN, false},
	};
	for (const auto& c : cases)
	{
		CAudioParamStorage storage;
		// The default is an end of the range and therefore valid, which leaves the tested value as
		// the only possible cause of a refusal.
		fillReal(storage, {c.info->minValues[0]}, {{c.value}});
		CErrorChain* error = storage.checkAgainst(*c.info, 4, 4);
		EXPECT_EQ(error == nullptr, c.isAccepted) << c.name;
		// The caller owns the returned chain; for accepted values this releases null.
		CErrorChain::release(error);
		// What the load then keeps: the value, or the end it was a hair past.
		const double low = std::min(c.info->minValues[0], c.info->maxValues[0]);
		const double high = std::max(c.info->minValues[0], c.info->maxValues[0]);
		// Clamping completes the acceptance: 0.049999999999999954 passes the check and is then
		// stored as exactly 0.05.
		storage.clampToRange(*c.info);
		if (c.isAccepted)
		{
			EXPECT_EQ(groupOf(storage, 0), Values{std::clamp(c.value, low, high)}) << c.name;
		}
	}
}

TEST(CAudioParamStorage, ValueBlockMessages)
{
	CAudioParamStorage strings;
	fillStrings(strings, {{"a", "b", "c", "d"}});
	CAudioParamValueBlock block;
	strings.setBlockFormat(block);
	// The block names a group the storage does not hold yet, while its values point at c and d in
	// group 0.
	block.group = 2;
	block.elementOffset = 1;
	block.elementCount = 2;
	block.values = strings.getGroupValues(0) + 2;
	block.dataSet = &strings.dataSet;
	const std::vector<std::uint8_t> bytes =
		zem_test::bytesOf([&](COutputStream& out) { return writeParamValues(block, out); });
	// Looks just past the 32-byte header at the start of the items; the texts themselves are
	// checked through the read below.
	EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.begin() + 44),
		hexBytes("01 00 00 00 02 00 00 00 02 00 00 00"));

	CAudioParamValueBuffer buffer;
	CAudioParamValueBlock read;
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	CObject sender;
	ASSERT_EQ(readParamValues(buffer, reader, read, &sender), nullptr);
	EXPECT_EQ(read.group, 2);
	EXPECT_EQ(read.elementOffset, 1);
	EXPECT_EQ(read.source, &sender);
	// Only the two items the block refers to travel, not the five of the source storage, so the
	// indices read back have to be used with the data set that came with them.
	EXPECT_EQ(read.dataSet->count(), 2);
	EXPECT_EQ(read.dataSet->getString(static_cast<std::int32_t>(read.values[0])), "c");
	EXPECT_EQ(read.dataSet->getString(static_cast<std::int32_t>(read.values[1])), "d");
	// Group 2 is new and the block starts at element 1, so element 0 is filled with the default
	// text.
	strings.setValues(read);
	EXPECT_EQ(textsOf(strings, 2), (std::vector<std::string>{"def", "c", "d"}));

	// Real values travel as doubles; damaged headers fail before anything is allocated.
	CAudioParamStorage real;
	fillReal(real, {0}, {});
	const Values three = {0.1, 0.2, 0.3};
	block = blockFor(real, ALL_GROUPS, 0, three, true);
	const std::vector<std::uint8_t> realBytes =
		zem_test::bytesOf([&](COutputStream& out) { return writeParamValues(block, out); });
	EXPECT_EQ(realBytes.size(), 32u + 24u);
	CMemoryReader realReader(realBytes.data(), static_cast<std::int32_t>(realBytes.size()));
	// Reads into the same buffer and block that held strings before, so nothing of the earlier
	// message may remain in the result.
	ASSERT_EQ(readParamValues(buffer, realReader, read, nullptr), nullptr);
	EXPECT_EQ(Values(read.values, read.values + 3), three);
	EXPECT_TRUE(read.isReplacing);

	// Each text is exactly one header long with no values behind it, so the error has to come from
	// checking the header.
	const char* bad[] = {
		"00 00 00 00 ff ff ff ff 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
		"00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
		"00 00 00 00 00 00 00 00 01 00 10 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
		"05 00 01 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
		"00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00",
	};
	for (const char* text : bad)
	{
		SCOPED_TRACE(text);
		const std::vector<std::uint8_t> badBytes = hexBytes(text);
		CMemoryReader badReader(badBytes.data(), static_cast<std::int32_t>(badBytes.size()));
		EXPECT_NE(zem_test::takeFirstLine(readParamValues(buffer, badReader, read, nullptr))
					  .find("Invalid value block"),
			std::string::npos);
	}
}

TEST(CAudioParamStorage, FuzzedBytesFailCleanly)
{
	CAudioParamStorage real;
	fillReal(real, {0}, {{1, 2}, {}, {3}});
	CAudioParamStorage strings;
	fillStrings(strings, {{"L", "R"}, {"x"}});
	// The block aims at group 1 but borrows the two texts of group 0, which adds a value block
	// message to the two saved storages as a third kind of seed.
	CAudioParamValueBlock block = blockFor(strings, 1, 0, {});
	block.values = strings.getGroupValues(0);
	block.elementCount = 2;
	block.dataSet = &strings.dataSet;
	const std::vector<std::vector<std::uint8_t>> seeds = {saveStorage(real), saveStorage(strings),
		zem_test::bytesOf([&](COutputStream& out) { return writeParamValues(block, out); })};
	// The pooled allocator's largest refill, measured before any damaged input.
	std::size_t kLargestRefill = 0;
	{
		zem_test::CAllocationScope scope;
		for (const auto& seed : seeds)
			EXPECT_TRUE(zem_test::checkParamStorageBytes(seed.data(), seed.size(), false));
		// Taken from undamaged input, with 65536 as the least value, so that an ordinary refill in
		// a later round does not count as a large block.
		kLargestRefill = scope.counts().largestRequest > 65536 ? scope.counts().largestRequest : 65536;
	}
	// A fixed seed makes the sequence repeatable, so the round number printed with a failure is
	// enough to reach the same bytes again.
	std::mt19937 random(1234);
	for (int round = 0; round < 3000; ++round)
	{
		std::vector<std::uint8_t> bytes = seeds[round % seeds.size()];
		// Applies one to four mutations. The emptiness test comes first on every pass because a
		// modulo by a size of zero is undefined.
		for (int m = 0; m < 1 + round % 4 && !bytes.empty(); ++m)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		// Declared outside the scope so that the limit is checked after measuring has ended. The
		// limit grows with the input: 100 bytes allow 1600 bytes above the largest refill, however
		// many elements the damaged bytes claim.
		zem_test::CAllocationCounts counts;
		{
			zem_test::CAllocationScope scope;
			EXPECT_TRUE(zem_test::checkParamStorageBytes(bytes.data(), bytes.size(), round % 2 != 0)) << "round " << round;
			counts = scope.counts();
		}
		// Damaged counts never make large blocks: at most the pool's refills, whatever the bytes claim.
		EXPECT_LE(counts.largestRequest, kLargestRefill + 16 * bytes.size()) << "round " << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
