/*
 * Checks how a font object fills its style slots from its children: the child's name picks the
 * slot and its "file" attribute names the font to load. The font file is a small font registered
 * as a blob in memory, which has to happen before a style loads it. Two tests load a whole tree
 * from markup; the last builds one by hand and calls initChilds itself, to see what a failure
 * leaves behind.
 */
#include "UI/Resources/CFontObject.h"

#include "Other/CFont.h"
#include "support/ImageSetBuilders.h"
#include "support/ResourceBlobs.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFontObject;
using zem::CObject;
using zem::CString;

namespace {

// Each test calls this first, so that it also works when run alone; the flag keeps the blob from
// being registered twice in one process.
void registerFontFile()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	zem::CFont font;
	zem_test::fillSmallFont(font);
	zem_test::registerBlob("test/fonts/small.fnt", zem_test::bytesOf(font));
}

// Puts the font at the path "font.base", with the given styles as its children.
std::string fontTree(const std::string& styles)
{
	return "<core:object><core:object name='font'><font name='base'>" + styles
		+ "</font></core:object></core:object>";
}

std::string style(const char* name, const char* file, bool isStyle = true)
{
	return std::string("<core:object name='") + name + "' " + (isStyle ? "is-font-style='true' " : "") + "file='" + file
		+ "'/>";
}

} // namespace

// The italic child names a missing file but lacks the style mark. The load must still give no
// error and leave the italic slot null, which shows that unmarked children are skipped.
TEST(CFontObject, StylesComeFromMarkedChildren)
{
	registerFontFile();
	std::string error;
	CObject* root = zem_test::loadTree("test/fonts/styles.xml",
		fontTree(style("regular", "test/fonts/small.fnt") + style("bold", "test/fonts/small.fnt")
			+ style("italic", "test/fonts/missing.fnt", false)),
		error);
	EXPECT_EQ(error, "");
	auto* fonts = dynamic_cast<CFontObject*>(root->findObject(CString("font.base")));
	ASSERT_NE(fonts, nullptr);
	ASSERT_EQ(fonts->styles.count(), CFontObject::kStyleCount);
	EXPECT_NE(fonts->styles[CFontObject::kRegular], nullptr);
	EXPECT_NE(fonts->styles[CFontObject::kBold], nullptr);
	// Two styles that name the same file still get separate font objects.
	EXPECT_NE(fonts->styles[CFontObject::kBold], fonts->styles[CFontObject::kRegular]);
	for (int index : {CFontObject::kBoldItalic, CFontObject::kItalic, CFontObject::kSuperscript})
		EXPECT_EQ(fonts->styles[index], nullptr) << index;
	EXPECT_EQ(fonts->styles[CFontObject::kRegular]->fontHeight, 10.5);
	EXPECT_NE(fonts->style(CFontObject::kRegular)->imageAt(8710), nullptr);
	EXPECT_EQ(fonts->style(7), nullptr);
	root->release();
}

// Style names are case-sensitive: "Bold" is refused although "bold" is a style.
TEST(CFontObject, UnknownStylesAndMissingFilesFail)
{
	registerFontFile();
	const struct
	{
		const char* what;
		std::string styles;
		const char* message;
	} cases[] = {
		{"capital", style("regular", "test/fonts/small.fnt") + style("Bold", "test/fonts/small.fnt"),
			"Unknown font style 'Bold'."},
		{"missing", style("italic", "test/fonts/nowhere.fnt"), "test/fonts/nowhere.fnt"},
	};
	for (const auto& c : cases)
	{
		std::string error;
		CObject* root = zem_test::loadTree(std::string("test/fonts/") + c.what + ".xml", fontTree(c.styles), error);
		EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
		// A failed load still hands back a root, which has to be released like a good one.
		root->release();
	}
}

// A failing style leaves the styles loaded before it.
TEST(CFontObject, FailureKeepsEarlierStyles)
{
	registerFontFile();
	zem_test::registerPluginTags();
	auto* root = zem::zemNew<CObject>();
	root->initRoot();
	CObject* created = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(root->addChild(CString("font"), CString("base"), created)), "");
	auto* fonts = dynamic_cast<CFontObject*>(created);
	ASSERT_NE(fonts, nullptr);
	// The order matters: the wrong name stands between two good ones, so the result shows both
	// what is kept and where loading stops.
	for (const char* name : {"regular", "Bold", "bold"})
	{
		CObject* child = nullptr;
		ASSERT_EQ(zem_test::takeFirstLine(fonts->addChild(CString("core:object"), CString(name), child)), "");
		ASSERT_EQ(zem_test::takeFirstLine(child->setAttr(CString("is-font-style"), CString("true"), true)), "");
		ASSERT_EQ(zem_test::takeFirstLine(child->setAttr(CString("file"), CString("test/fonts/small.fnt"), true)), "");
	}
	// The attributes were accepted without an error above; the unknown name is reported only when
	// the children are initialised.
	EXPECT_EQ(zem_test::takeFirstLine(fonts->initChilds()), "Unknown font style 'Bold'.");
	ASSERT_EQ(fonts->styles.count(), CFontObject::kStyleCount);
	EXPECT_NE(fonts->styles[CFontObject::kRegular], nullptr);
	// Null although "bold" is valid, because the failure at "Bold" ends the loading before its
	// turn.
	EXPECT_EQ(fonts->styles[CFontObject::kBold], nullptr);
	root->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
