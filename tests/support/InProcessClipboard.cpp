#include "Platform/CPlatformClipboard.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

// CTest runs a process per suite, several at once, all on the one X server DISPLAY names: its
// clipboard is shared by all of them, so a test that copies and reads back could read what
// another process copied in between. The process-wide clipboard therefore stays inside each
// test process. The X11 clipboard itself is tested on instances of its own, on private
// selections or private servers; a test that needs the shared one on X switches it with
// `zem_test::CSharedClipboardOnDisplay`.
class CInProcessClipboardEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		zem::CPlatformClipboard::shared().setMode(zem::CPlatformClipboard::EMode::InProcess);
	}
};

[[maybe_unused]] ::testing::Environment* const kInProcessClipboard =
	::testing::AddGlobalTestEnvironment(new CInProcessClipboardEnvironment);

} // namespace
} // namespace ZEM_UNITY_ID
