/*
 * Tests the attribute map that is keyed by string objects but can also be searched with plain C
 * strings. Names of different character widths must compare consistently, and entries must stay at
 * their address while the map grows. Copying a map takes the values but not the state tied to an
 * entry.
 */
#include "Core/CAttrMap.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CString;

TEST(CAttrMap, FindsByCStringAcrossKeyWidths)
{
	CAttrMap map;
	map.findOrInsertCStr("width")->value.setFromCString("12");
	map.findOrInsert(CString(U"n\u00E4me"))->value.setFromCString("x");
	map.findOrInsert(CString(U"\u20ACuro"))->value.setFromCString("y");
	map.findOrInsertCStr("a");
	EXPECT_EQ(map.count(), 4);

	ASSERT_NE(map.findCStr("width"), nullptr);
	EXPECT_EQ(map.findValueCStr("width")->getInt(), 12);
	ASSERT_NE(map.findCStr("n\xE4me"), nullptr); // a 32-bit key compares with the name's bytes
	// A key must match in full length: neither a shorter prefix nor a longer name finds "width".
	EXPECT_EQ(map.findCStr("widt"), nullptr);
	EXPECT_EQ(map.findCStr("widths"), nullptr);
	EXPECT_EQ(map.findCStr(""), nullptr);
	EXPECT_EQ(map.findCStr("\xE4"), nullptr);

	// Found, not inserted again; the value stays in its node.
	zem::CAttrValue* before = &map.findOrInsertCStr("a")->value;
	// Six new names join the four present, giving ten; looking up "a" again adds nothing.
	for (const char* name : {"b", "c", "d", "e", "f", "g"})
		map.findOrInsertCStr(name);
	EXPECT_EQ(&map.findOrInsertCStr("a")->value, before);
	EXPECT_EQ(map.count(), 10);

	EXPECT_LT(CAttrMap::compareName(CString("ab"), "abc"), 0);
	EXPECT_GT(CAttrMap::compareName(CString(U"abc"), "ab"), 0);
	EXPECT_EQ(CAttrMap::compareName(CString(U"ab"), "ab"), 0);
	// Characters compare by numeric value: 0x20AC is 8364 and lies above 0xFF, which is 255.
	EXPECT_GT(CAttrMap::compareName(CString(U"\u20AC"), "\xFF"), 0);
}

TEST(CAttrMap, CopiesClearEntryFlags)
{
	CAttrMap map;
	zem::CAttrValue& value = map.findOrInsertCStr("gain")->value;
	value.setFromCString("0.5");
	value.setHandler(nullptr);
	CAttrMap copy(map);
	// Flags are checked before getDouble(), because a successful read caches its result and would
	// set another flag.
	EXPECT_EQ(copy.findValueCStr("gain")->flags(), zem::CAttrValue::kStringValid);
	EXPECT_DOUBLE_EQ(copy.findValueCStr("gain")->getDouble(), 0.5);
}

} // namespace
} // namespace ZEM_UNITY_ID
