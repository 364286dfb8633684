#include "Core/CClipboard.h"

#include "Platform/CPlatformClipboard.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;

// Through X11 when DISPLAY names a server, else through the in-process clipboard.
TEST(CClipboard, RoundTripAsUtf8)
{
	zem::setClipboardText(CString(U"A\u20AC"));
	EXPECT_EQ(zem::CPlatformClipboard::shared().getText(), "A\xE2\x82\xAC");
	CString text("stale");
	zem::getClipboardText(text);
	EXPECT_TRUE(text.isWide());
	EXPECT_TRUE(text.equals(CString(U"A\u20AC")));

	zem::CPlatformClipboard::shared().setText("A\xC3\xA9");
	zem::getClipboardText(text);
	EXPECT_FALSE(text.isWide());
	EXPECT_TRUE(text.equals("A\xE9"));
}

} // namespace
} // namespace ZEM_UNITY_ID
