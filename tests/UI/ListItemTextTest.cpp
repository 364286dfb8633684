// The unavailable marking of list items.
#include "UI/ListItemText.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;

// The mark is the prefix "[N/A]". Marking a marked item must not double it, and unmarking a plain
// one changes nothing.
TEST(ListItemText, MarksAndUnmarksItems)
{
	struct Case
	{
		const char* text;
		// True asks for the item without the mark, false for the item with it.
		bool markOff;
		const char* expected;
	};
	const Case cases[] = {
		{"[B]Title[/B]", false, "[N/A][B]Title[/B]"},
		{"[N/A][B]Title[/B]", true, "[B]Title[/B]"},
		{"[N/A]Taken", false, "[N/A]Taken"},
		{"Plain", true, "Plain"},
		{"[IMG=is.button#HR:Action]", false, "[IMG=is.button#HR:Action]"},
		{"", false, "[N/A]"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(zem_test::text(zem::prefixItemText(CString(c.text), c.markOff)), c.expected) << c.text;
	// This is the item that the table expects to stay unmarked.
	EXPECT_FALSE(zem::isRegularListItem(CString("[IMG=is.button#HR:Action]")));
	EXPECT_TRUE(zem::isRegularListItem(CString("Panel")));
}

} // namespace
} // namespace ZEM_UNITY_ID
