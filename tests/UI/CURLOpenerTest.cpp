/*
 * Runs the URL opener against a recording spawner and checks which command line each URL leads to.
 * openUrl builds a fresh opener for each URL and returns the recorded calls, so an empty result
 * means that nothing was spawned.
 */
#include "UI/CURLOpener.h"

#include "Core/CZemMemAllocator.h"
#include "Platform/CProcessSpawner.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/RecordingSpawner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using zem_test::CRecordingSpawner;

std::vector<std::vector<std::string>> openUrl(const char* url)
{
	CRecordingSpawner spawner;
	zem_test::CLogCapture log;
	auto* opener = zem::zemNew<zem::CURLOpener>();
	opener->initRoot();
	EXPECT_EQ("", zem_test::takeText(opener->setAttr(zem::CString("url"), zem::CString(url), true)));
	EXPECT_EQ("", zem_test::takeText(opener->onOpenUrl()));
	opener->release();
	return spawner.calls;
}

TEST(CURLOpenerTest, WebAddressIsOneArgumentOfXdgOpen)
{
	using CCalls = std::vector<std::vector<std::string>>;
	EXPECT_EQ((CCalls{{"xdg-open", "http://a.b/c%20d?x=1&y=2"}}), openUrl("http://a.b/c d?x=1&y=2"));
	// Shell characters pass through literally; only the space changes, to %20.
	EXPECT_EQ((CCalls{{"xdg-open", "https://a.b/$(touch%20x);`id`"}}), openUrl("https://a.b/$(touch x);`id`"));
}

TEST(CURLOpenerTest, AnythingButWebAddressesSpawnsNothing)
{
	// A refused URL is no error either: openUrl expects empty error text from both calls.
	for (const char* url : {"", "file:///etc/passwd", "javascript:x", "-h", "http://a.b/\nx", "ftp://a.b/"})
		EXPECT_TRUE(openUrl(url).empty()) << url;
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
