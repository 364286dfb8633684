#include "Platform/CPlatformClipboard.h"

#include "Platform/CX11Clipboard.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

// The clipboard follows the display the editor's windows open on: a connection whose server
// went away, or to another display than DISPLAY names now, is replaced at the next use (instead
// of keeping the text to itself, or handing it to a display nobody looks at).
TEST(CPlatformClipboard, FollowsTheDisplayAcrossALostServerAndAChangedDisplay)
{
	CPlatformClipboard clipboard(CPlatformClipboard::EMode::Auto);
	const auto copiedOn = [&](const std::string& display, const std::string& text) {
		zem_test::CDisplayVariable variable(display);
		zem::CX11Clipboard reader(display.c_str());
		std::string copied;
		bool isCopied = false;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		// On a loaded machine a new connection can take longer than the clipboard waits for
		// it, and that copy stays in the process: copying again uses the connection once it
		// is up, as a user's next copy would.
		while (!isCopied && std::chrono::steady_clock::now() < deadline)
		{
			clipboard.setText(text);
			isCopied = reader.getText(copied, 200) && copied == text;
		}
		return isCopied;
	};
	{
		zem_test::CPrivateXServer lost;
		if (lost.display().empty())
			GTEST_SKIP() << "no Xvfb";
		EXPECT_TRUE(copiedOn(lost.display(), "first"));
	}
	zem_test::CPrivateXServer second;
	zem_test::CPrivateXServer third;
	ASSERT_FALSE(second.display().empty());
	ASSERT_FALSE(third.display().empty());
	EXPECT_TRUE(copiedOn(second.display(), "second")) << "after the lost server";
	EXPECT_TRUE(copiedOn(third.display(), "third")) << "while the second still runs";
}

} // namespace
} // namespace ZEM_UNITY_ID
