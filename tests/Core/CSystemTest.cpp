#include "Core/CSystem.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using zem::CArray;
using zem::CString;
using zem::CSystem;

TEST(CSystem, FormatMessagePlaceholders)
{
	CString a("A"), b("B"), c("C"), d("D"), e("E");
	CArray<const CString*> five;
	for (const CString* argument : {&a, &b, &c, &d, &e})
		five.add(argument);
	struct Case
	{
		const char* text;
		const char* expected;
	};
	const Case cases[] = {
		{"100%% done", "100% done"},
		{"%7", ""},
		{"up 50%", "up 50"},
		{"%x", ""},
		{"%1-%5 %1", "A-E A"},
		{"%0%9%", ""},
		{"no placeholders", "no placeholders"},
		{"", ""},
	};
	for (const Case& t : cases)
	{
		CString result = CSystem::formatMessage(CString(t.text), five);
		EXPECT_TRUE(result.equals(t.expected)) << t.text << " gave " << result.c_str();
		EXPECT_FALSE(result.isWide());
	}
}

TEST(CSystem, FormatMessageWidensOnlyForWideCharacters)
{
	CString euro(U"\u20AC");
	CString latin(U"\u00E9");
	CArray<const CString*> arguments;
	arguments.add(&euro);
	arguments.add(&latin);

	CString wideArgument = CSystem::formatMessage(CString("cost %1"), arguments);
	EXPECT_TRUE(wideArgument.isWide());
	EXPECT_TRUE(wideArgument.equals(CString(U"cost \u20AC")));

	// A 32-bit text with only 8-bit characters keeps the result 8-bit.
	CString narrow = CSystem::formatMessage(CString(U"caf\u00E9 %%"), CArray<const CString*>());
	EXPECT_FALSE(narrow.isWide());
	EXPECT_TRUE(narrow.equals("caf\xE9 %"));

	CString wideText = CSystem::formatMessage(CString(U"%2 \u20AC"), arguments);
	EXPECT_TRUE(wideText.isWide());
	EXPECT_TRUE(wideText.equals(CString(U"\u00E9 \u20AC")));
}

TEST(CSystem, ShowErrorMessageGoesToLogAndStandardError)
{
	std::string path = ::testing::TempDir() + "zem_show_" + std::to_string(getpid()) + ".txt";
	zem::setLogFilePath(path.c_str());

	zem::CErrorChain* chain = zem::CErrorChain::add(nullptr, "P", 9, zem::emptyString, "@zemstr_X_y_Z Broken %1", "x");
	::testing::internal::CaptureStderr();
	CSystem::showErrorMessage(&chain);
	zem::CErrorChain* none = nullptr;
	CSystem::showErrorMessage(&none);
	std::string shown = ::testing::internal::GetCapturedStderr();
	zem::setLogFilePath("");

	std::ifstream in(path, std::ios::binary);
	std::string logged((std::istreambuf_iterator<char>(in)), {});
	std::remove(path.c_str());

	std::string box = std::string(CSystem::kErrorMessageTitle) + "\n\n" + CSystem::kErrorMessageText + "\n\n";
	EXPECT_EQ(shown, box + "Broken x\nP( 9 )\n" + box + "<no details>\n");
	EXPECT_EQ(logged, "Broken x\nP( 9 )\n" + box + "Broken x\nP( 9 )\n" + box + "<no details>\n");
}
