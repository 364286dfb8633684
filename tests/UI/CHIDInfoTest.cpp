/*
 * Sends hand-made event attributes through the input state and checks which parts each kind of
 * update touches. One state object lives through a press, a drop and a key event, so the later
 * checks depend on what the earlier events left behind.
 */
#include "UI/CHIDInfo.h"

#include "Core/CAttrMap.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

zem::CAttrMap eventParams(std::initializer_list<std::pair<const char*, const char*>> entries)
{
	zem::CAttrMap map;
	for (const auto& [name, text] : entries)
		map.findOrInsertCStr(name)->value.setFromCString(text);
	return map;
}

} // namespace

TEST(CHIDInfo, EventsSetPositionsButtonsAndModifiers)
{
	zem::CHIDInfo hid;
	auto press = eventParams({{"x", "12.5"}, {"y", "40"}, {"is-button-l", "1"}, {"is-button-r", "false"},
		{"is-alt", "true"}, {"is-ctrl", "1"}, {"is-shift", "0"}});
	hid.updateFromEvent(press, false);
	EXPECT_EQ(12.5, hid.pointerX);
	EXPECT_EQ(12.5, hid.eventX);
	EXPECT_EQ(40.0, hid.eventY);
	EXPECT_TRUE(hid.isButtonL);
	EXPECT_FALSE(hid.isButtonR);
	EXPECT_TRUE(hid.isAlt);
	EXPECT_TRUE(hid.isCtrl);
	EXPECT_FALSE(hid.isShift);

	// A drop carries positions only; what cannot be read counts as 0.
	auto drop = eventParams({{"x", "abc"}, {"y", "7"}, {"is-button-l", "0"}, {"is-alt", "0"}});
	hid.updateFromEvent(drop, true);
	EXPECT_EQ(0.0, hid.eventX);
	EXPECT_EQ(7.0, hid.pointerY);
	EXPECT_TRUE(hid.isButtonL);
	EXPECT_TRUE(hid.isAlt);

	// With is-alt absent the flag falls to false although the press had set it, and "maybe" does
	// not read as true. The left button survives, since this update covers modifiers alone.
	auto key = eventParams({{"is-shift", "1"}, {"is-ctrl", "maybe"}});
	hid.updateModifiersFromEvent(key);
	EXPECT_TRUE(hid.isShift);
	EXPECT_FALSE(hid.isCtrl);
	EXPECT_FALSE(hid.isAlt);
	EXPECT_TRUE(hid.isButtonL);
}

} // namespace
} // namespace ZEM_UNITY_ID
