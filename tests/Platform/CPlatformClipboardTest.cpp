#include "Platform/CPlatformClipboard.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CPlatformClipboard;

TEST(CPlatformClipboard, InProcessRoundTripKeepsNonAsciiText)
{
	CPlatformClipboard clipboard(CPlatformClipboard::EMode::InProcess);
	EXPECT_EQ(clipboard.getText(), "");
	const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5 \xF0\x9F\x8E\xB5";
	clipboard.setText(text);
	EXPECT_EQ(clipboard.getText(), text);
	clipboard.setText("");
	EXPECT_EQ(clipboard.getText(), "");
}

} // namespace
} // namespace ZEM_UNITY_ID
