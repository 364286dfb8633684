// The build-time maker of the palette cache's embedded default.
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CResourceReader.h"
#include "Core/CTypeCode.h"
#include "Core/CString.h"
#include "KespCompressor/CStaticInit.h"
#include "tools/common/CToolFile.h"
#include "tools/zempalette/CPaletteCacheMaker.h"
#include "support/PaletteRecord.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::tools::CPaletteCacheMaker;

namespace {

// Reads the editor description from the source tree, so the tests follow the XML as it is now. The
// function returns a value, which rules out the ASSERT macros; a failed read is recorded as a test
// failure and the caller still receives a string.
std::string editorDescription()
{
	std::vector<std::uint8_t> bytes;
	std::string error;
	EXPECT_TRUE(zem::tools::CToolFile::readAll(
		std::string(ZEM_TEST_SOURCE_DIR) + "/KespCompressor/Resources/UserInterface.xml", bytes, error))
		<< error;
	return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Guards against a stale embedded resource: after a change to UserInterface.xml or to the maker,
// the embedded bytes have to be made again or this comparison fails.
TEST(CPaletteCacheMaker, TheEmbeddedCacheIsAFreshMake)
{
	std::vector<std::uint8_t> made;
	std::string error;
	ASSERT_TRUE(CPaletteCacheMaker::make(editorDescription(), made, error)) << error;
	zem::staticInit();
	const zem::CResourceEntry* embedded = zem::CResourceReader::findResource(zem::CString("AppDataLocal_ui-palette-cache"));
	ASSERT_NE(embedded, nullptr);
	// The size has to be asserted before memcmp, which reads made.size() bytes from both buffers
	// and would run past the embedded data if that were shorter.
	ASSERT_EQ(static_cast<std::size_t>(embedded->size), made.size());
	EXPECT_EQ(std::memcmp(embedded->data, made.data(), made.size()), 0);
	zem::staticShutdown();
}

// The same comparison for the palette stored as a parameter item. It comes from the same
// description but through makeParamItem, so the two embedded resources can go stale independently.
TEST(CPaletteCacheMaker, TheEmbeddedPaletteRecordIsAFreshMake)
{
	std::vector<std::uint8_t> made;
	std::string error;
	ASSERT_TRUE(CPaletteCacheMaker::makeParamItem(editorDescription(), made, error)) << error;
	zem::staticInit();
	const zem::CResourceEntry* embedded = zem::CResourceReader::findResource(zem::CString("AppDataLocal_uicolor-palette"));
	ASSERT_NE(embedded, nullptr);
	ASSERT_EQ(static_cast<std::size_t>(embedded->size), made.size());
	EXPECT_EQ(std::memcmp(embedded->data, made.data(), made.size()), 0);
	zem::staticShutdown();
}

// The colour scheme's name: an editor on the embedded palette, with nothing stored, names it as
// the delivered colour preset does.
TEST(CPaletteCacheMaker, TheEmbeddedSchemeNameIsTheDefaultPresetsName)
{
	// The name item takes no editor description, so unlike the two palette resources it does not
	// depend on the XML.
	std::vector<std::uint8_t> made;
	std::string error;
	ASSERT_TRUE(CPaletteCacheMaker::makeNameItem(made, error)) << error;
	zem::staticInit();
	const zem::CResourceEntry* embedded = zem::CResourceReader::findResource(zem::CString("AppDataLocal_uicolor-name"));
	ASSERT_NE(embedded, nullptr);
	ASSERT_EQ(static_cast<std::size_t>(embedded->size), made.size());
	EXPECT_EQ(std::memcmp(embedded->data, made.data(), made.size()), 0);
	zem::CBuffer<std::uint8_t> stored;
	// After the raw bytes, the same default is read through the application data layer, by key
	// prefix, name and type code. This shows that the stored item can be found and decoded, not
	// just that it matches the maker's output.
	ASSERT_TRUE(zem::CAppData::readEmbeddedDefault(
		zem::CString(zem::CAppData::kLocalKeyPrefix), zem::CString("uicolor-name"), stored, zem::typeCode("dstr")));
	zem::CString text;
	// Decoding reports failure through its return value; an empty text here means there was no
	// error.
	EXPECT_EQ(zem_test::takeText(zem::decodeAppDataString(stored.data(), static_cast<std::int32_t>(stored.size()), text)), "");
	EXPECT_EQ(zem_test::text(text), "Default");
	zem::staticShutdown();
}

TEST(CPaletteCacheMaker, ThePaletteRecordHoldsTheEditableColoursInNameOrder)
{
	std::vector<std::uint8_t> record;
	std::string error;
	ASSERT_TRUE(CPaletteCacheMaker::makeParamRecord(editorDescription(), record, error)) << error;
	const std::vector<std::string> names = zem_test::paletteRecordNames(record);
	// A floor on the count keeps the order check below from passing on an empty or nearly empty
	// list, which is_sorted accepts.
	ASSERT_GT(names.size(), 30u);
	// The order is that of std::string, byte by byte, so capitals sort before small letters.
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "written in name order";
	EXPECT_NE(std::find(names.begin(), names.end(), "Panel"), names.end());
	EXPECT_NE(std::find(names.begin(), names.end(), "FlatPanels"), names.end());
	EXPECT_EQ(std::find(names.begin(), names.end(), "PanelGradient"), names.end()) << "nested colours are not editable";
}

TEST(CPaletteCacheMaker, RefusesDescriptionsWithoutOnePalette)
{
	struct Case
	{
		const char* what;
		const char* xml;
		const char* message;
	};
	// Each row gets one stage further or fails differently: no palette, two of them (the second
	// one nested a level deeper, so the count looks below the top level), a palette element
	// without its end tag, and a well-formed single palette whose colour cannot be loaded.
	const Case cases[] = {
		{"none", "<core:object><core:object name='ui'/></core:object>", "holds 0 palettes"},
		{"two", "<core:object><ui:dynamic-palette name='palette'/><core:object><ui:dynamic-palette name='p'/></core:object></core:object>",
			"holds 2 palettes"},
		{"broken", "<core:object><ui:dynamic-palette name='palette'></core:object>", "does not parse"},
		{"bad colour", "<core:object><ui:dynamic-palette name='palette'><ui:dynamic-color name='A' palette='{palette-path}'/></ui:dynamic-palette></core:object>",
			"does not load"},
	};
	for (const Case& c : cases)
	{
		std::vector<std::uint8_t> item;
		std::string error;
		EXPECT_FALSE(CPaletteCacheMaker::make(c.xml, item, error)) << c.what;
		// Only a part of the message is required, so the wording around it may change; the full
		// text is printed when the part is not found.
		EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
