#include "UI/Controls/CLastCheckDate.h"

#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CTypeCode.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CProcessSpawner.h"
#include "UI/CViewArea.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"
#include "support/LastCheckDateFuzzCheck.h"
#include "support/LogCapture.h"
#include "support/RecordingSpawner.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

using zem_test::CRecordingSpawner;

// Noon UTC, so that the local date is the same in every time zone from UTC-11 to UTC+11.
std::time_t noonOf(int year, int month, int day)
{
	// Days since 1970-01-01 (the civil-from-days inverse).
	const int y = year - (month <= 2 ? 1 : 0);
	const int era = (y >= 0 ? y : y - 399) / 400;
	const int yoe = y - era * 400;
	const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
	const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
	return static_cast<std::time_t>(days * 86400 + 12 * 3600);
}

std::time_t december5() { return noonOf(2026, 12, 5); }
std::time_t december12() { return noonOf(2026, 12, 12); }
std::time_t beyondTheCalendar() { return std::numeric_limits<std::time_t>::max(); }

const char* const kStoreKey = "last-check-date";

// The local application data in a folder of the test's own.
class CLastCheckDateTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		const char* old = std::getenv("XDG_CONFIG_HOME");
		m_hadConfigHome = old != nullptr;
		m_configHome = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
		freshScopes();
	}
	// Scopes as a new process has them, over the test's folders.
	void freshScopes()
	{
		CAppData::createScopes(CString(CStaticInit::kVendor), CString(CStaticInit::kCategory), CString(CStaticInit::kProduct));
		for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
			scope->setBaseFolders(CString(), tmp.string("prefs/"));
	}
	void TearDown() override
	{
		if (m_hadConfigHome)
			setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
		// Fresh scopes with the user's folders, as the process had them.
		CAppData::createScopes(CString(CStaticInit::kVendor), CString(CStaticInit::kCategory), CString(CStaticInit::kProduct));
	}

	static void storeText(const char* text) { saveAppDataString(*CAppData::getLocalScope(), CString(kStoreKey), CString(text), nullptr); }
	static void storeBytes(const std::vector<std::uint8_t>& bytes)
	{
		CBuffer<std::uint8_t> data;
		data.resize(static_cast<int>(bytes.size()));
		std::copy(bytes.begin(), bytes.end(), data.data());
		CAppData::getLocalScope()->writeData(CString(kStoreKey), data, nullptr, typeCode("dstr"));
	}
	static std::vector<std::uint8_t> storedBytes()
	{
		CBuffer<std::uint8_t> data;
		CAppData::getLocalScope()->readData(CString(kStoreKey), data, typeCode("dstr"), true);
		return std::vector<std::uint8_t>(data.data(), data.data() + data.size());
	}
	static std::string stored() { return zem_test::text(loadAppDataString(*CAppData::getLocalScope(), CString(kStoreKey), CString("none"))); }

	// A date view as the settings window has it; withOpener false leaves out its ".url-opener".
	static std::string dateXml(const char* title, bool withOpener = true)
	{
		return std::string("<ui:last-check-date name='date' title='") + title +
			"' font-name='shared::font.test' text-color='Text' color='Panel' width='compact' height='compact'>" +
			(withOpener ? "<ui:url-opener name='url-opener' url='https://tembrix.example/version-check?p=kesp'/>" : "") +
			"</ui:last-check-date>";
	}
	static std::string title(const CLastCheckDate& view) { return zem_test::text(view.getAttrString("title")); }

	zem_test::TempFolder tmp;

private:
	bool m_hadConfigHome = false;
	std::string m_configHome;
};

TEST_F(CLastCheckDateTest, WithoutAStoredDateTheTextIsEmptyAndCollapses)
{
	CRecordingSpawner spawner;
	zem_test::CFrameTestWindow window(dateXml("(last checked on %date%)"), 400, 100);
	ASSERT_EQ(window.error, "");
	auto* view = window.view<CLastCheckDate>("date");
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(title(*view), "");
	EXPECT_EQ(zem_test::text(view->titleTemplate), "(last checked on %date%)");
	window.settle();
	const double collapsed = view->viewArea()->totalRect().width;
	EXPECT_EQ(stored(), "none");
	view->clock = &december5;
	ASSERT_EQ(zem_test::takeText(view->onCheck()), "");
	window.settle();
	EXPECT_LT(collapsed, 4.0);
	EXPECT_GT(view->viewArea()->totalRect().width, collapsed + 100.0);
}

TEST_F(CLastCheckDateTest, ShowsTheStoredDateInItsTemplate)
{
	storeText("Dec 12, 2026");
	const struct
	{
		const char* titleTemplate;
		const char* shown;
	} cases[] = {
		{"(last checked on %date%)", "(last checked on Dec 12, 2026)"},
		{"%date% and %date%", "Dec 12, 2026 and Dec 12, 2026"},
		{"Checked.", "Checked."},
	};
	for (const auto& c : cases)
	{
		zem_test::CFrameTestWindow window(dateXml(c.titleTemplate), 400, 100);
		ASSERT_EQ(window.error, "");
		auto* view = window.view<CLastCheckDate>("date");
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(title(*view), c.shown);
		window.settle();
		EXPECT_GT(view->viewArea()->totalRect().width, 0.0) << c.titleTemplate;
	}
	// A date that holds the placeholder is not searched again.
	EXPECT_EQ(zem_test::text(CLastCheckDate::fillTemplate(CString("<%date%>"), CString("%date%"))), "<%date%>");
}

TEST_F(CLastCheckDateTest, FormatsTheCLibrarysLocalTimeWithoutPadding)
{
	const struct
	{
		std::time_t moment;
		const char* date;
	} cases[] = {
		{noonOf(2026, 12, 5), "Dec 5, 2026"},
		{noonOf(2026, 12, 12), "Dec 12, 2026"},
		{noonOf(2027, 1, 31), "Jan 31, 2027"},
		{noonOf(2028, 2, 29), "Feb 29, 2028"},
		{std::numeric_limits<std::time_t>::max(), ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(zem_test::text(CLastCheckDate::formatDate(c.moment)), c.date) << c.date;
}

// "check" has the opener start xdg-open with the page as one argument, then stamps the date. A
// second check on the same day stores the same text.
TEST_F(CLastCheckDateTest, ACheckOpensThePageAndStampsTheDate)
{
	CRecordingSpawner spawner;
	zem_test::CFrameTestWindow window(dateXml("(last checked on %date%)"), 400, 100);
	ASSERT_EQ(window.error, "");
	auto* view = window.view<CLastCheckDate>("date");
	ASSERT_NE(view, nullptr);
	view->clock = &december5;
	CAttrMap params;
	ASSERT_EQ(zem_test::takeText(view->runEvent(CString("check"), params)), "");
	using CCalls = std::vector<std::vector<std::string>>;
	EXPECT_EQ(spawner.calls, (CCalls{{"xdg-open", "https://tembrix.example/version-check?p=kesp"}}));
	EXPECT_EQ(stored(), "Dec 5, 2026");
	EXPECT_EQ(title(*view), "(last checked on Dec 5, 2026)");

	ASSERT_EQ(zem_test::takeText(view->onCheck()), "");
	EXPECT_EQ(stored(), "Dec 5, 2026");
	view->clock = &december12;
	ASSERT_EQ(zem_test::takeText(view->onCheck()), "");
	EXPECT_EQ(stored(), "Dec 12, 2026");
	// A clock past the C library's calendar stamps nothing.
	view->clock = &beyondTheCalendar;
	ASSERT_EQ(zem_test::takeText(view->onCheck()), "");
	EXPECT_EQ(stored(), "Dec 12, 2026");
	EXPECT_EQ(title(*view), "(last checked on Dec 12, 2026)");
}

// A request that never went out stamps no date: without an opener (the missing child is
// logged), or when the browser's opener cannot be started (logged as well as shown).
TEST_F(CLastCheckDateTest, APageThatCouldNotBeAskedForStampsNoDate)
{
	for (const bool withOpener : {false, true})
	{
		SCOPED_TRACE(withOpener ? "the opener cannot start" : "no opener");
		CRecordingSpawner spawner;
		spawner.pid = -1;
		zem_test::CLogCapture log;
		zem_test::CFrameTestWindow window(dateXml("(last checked on %date%)", withOpener), 400, 100);
		ASSERT_EQ(window.error, "");
		auto* view = window.view<CLastCheckDate>("date");
		ASSERT_NE(view, nullptr);
		view->clock = &december5;
		ASSERT_EQ(zem_test::takeText(view->onCheck()), "");
		EXPECT_EQ(stored(), "none");
		EXPECT_EQ(title(*view), "");
		EXPECT_EQ(spawner.calls.size(), withOpener ? 1u : 0u);
		const auto logged = [&log](const char* text) {
			return std::any_of(log.lines.begin(), log.lines.end(),
				[text](const std::string& line) { return line.find(text) != std::string::npos; });
		};
		EXPECT_EQ(!withOpener, logged("NULL pointer usage detected!"));
		EXPECT_EQ(withOpener, logged("Unable to start xdg-open"));
	}
}

// What is stored comes from outside: an item that does not read, an overlong text or one with
// control characters shows no date and is named in the log; the stored item stays as it was.
TEST_F(CLastCheckDateTest, AStoredItemThatIsNoDateShowsNothingAndStaysStored)
{
	const std::vector<std::vector<std::uint8_t>> items{
		// A count of 1000 over three bytes.
		{0xE8, 0x03, 0x00, 0x00, 'D', 'e', 'c'},
		// Two bytes: no count.
		{0x01, 0x00},
		{0x04, 0x00, 0x00, 0x00, 'D', '\n', 'c', '5'},
	};
	std::vector<std::uint8_t> overlong{200, 0, 0, 0};
	overlong.resize(204, 'x');
	std::vector<std::vector<std::uint8_t>> cases = items;
	cases.push_back(overlong);
	for (const std::vector<std::uint8_t>& item : cases)
	{
		storeBytes(item);
		// The store names a damaged item once per process.
		freshScopes();
		zem_test::CLogCapture log;
		zem_test::CFrameTestWindow window(dateXml("(last checked on %date%)"), 400, 100);
		ASSERT_EQ(window.error, "");
		auto* view = window.view<CLastCheckDate>("date");
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(title(*view), "") << item.size();
		EXPECT_TRUE(view->date.isEmpty());
		bool named = false;
		for (const std::string& line : log.lines)
			named = named || line.find(kStoreKey) != std::string::npos;
		EXPECT_TRUE(named) << item.size();
		EXPECT_EQ(storedBytes(), item);
	}
}

// Random stored texts: what passes the check shows verbatim, nothing crashes; random bytes
// through the stored-item reader keep its promises.
TEST_F(CLastCheckDateTest, RandomStoredTextsShowVerbatimOrNotAtAll)
{
	std::mt19937 random(82);
	for (int round = 0; round < 24; ++round)
	{
		std::string text;
		const int length = static_cast<int>(random() % 40);
		for (int i = 0; i < length; ++i)
			text += static_cast<char>(0x20 + random() % 0x5F);
		storeText(text.c_str());
		zem_test::CFrameTestWindow window(dateXml("(last checked on %date%)"), 400, 100);
		ASSERT_EQ(window.error, "");
		auto* view = window.view<CLastCheckDate>("date");
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(title(*view), text.empty() ? "" : "(last checked on " + text + ")") << text;
		window.settle();
	}
	for (int round = 0; round < 2000; ++round)
	{
		std::vector<std::uint8_t> bytes(random() % 24);
		for (std::uint8_t& byte : bytes)
			byte = static_cast<std::uint8_t>(random());
		if (bytes.size() >= 4 && random() % 2 == 0)
		{
			bytes[0] = static_cast<std::uint8_t>(bytes.size() - 4 + random() % 3);
			bytes[1] = bytes[2] = bytes[3] = 0;
		}
		ASSERT_TRUE(zem::test::checkLastCheckDateBytes(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
