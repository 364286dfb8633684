// Numbered colour names for controls that draw several items.
#include "UI/CColorSwatch.h"
#include "support/ErrorText.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

// Six children leave three entries. Index 5 is switched off and index 6 has no "is-color", so both
// are skipped; the child without an index counts as 0, and -2 is kept as it stands. Index 3 comes
// twice and keeps the later name, "Custom4".
TEST(CColorSwatch, LaterChildrenWinAndOnlyColoursCount)
{
	std::string error;
	zem::CObject* root = zem_test::loadTree("ColorSwatch.xml",
		"<core:object><ui:color-swatch name='swatch'>"
		"<core:object is-color='true' index='3' color='Custom3'/>"
		"<core:object is-color='true' index='3' color='Custom4'/>"
		"<core:object is-color='false' index='5' color='Hidden'/>"
		"<core:object index='6' color='NoFlag'/>"
		"<core:object is-color='true' color='Zero'/>"
		"<core:object is-color='true' index='-2' color='Negative'/>"
		"</ui:color-swatch></core:object>",
		error);
	ASSERT_EQ(error, "");
	auto* swatch = dynamic_cast<zem::CColorSwatch*>(root->findObject(zem::CString("swatch")));
	ASSERT_NE(swatch, nullptr);
	std::map<int, std::string> names;
	// Copying into a std::map sorts by key, so the comparison does not depend on the order inside
	// colorNames.
	for (const auto& entry : swatch->colorNames)
		names[entry.key] = zem_test::text(entry.value);
	EXPECT_EQ(names, (std::map<int, std::string>{{-2, "Negative"}, {0, "Zero"}, {3, "Custom4"}}));
	root->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
