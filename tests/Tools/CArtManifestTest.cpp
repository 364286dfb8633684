/*
 * Checks art manifests from parsing to pixels and on to the plug-in's resources.
 * CArtManifest::read parses a text file and paint turns the result into a CImageSet; the first two
 * tests feed them small manifests from a temporary folder. The CEditorResources tests work on the
 * real sources under ZEM_TEST_SOURCE_ROOT and need staticInit to have run, as they compare those
 * manifests with the embedded sets and look up ranges, fonts and XML references in the shared
 * tree.
 */
#include "tools/zemgfx/CArtManifest.h"

#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageSet;
using zem::CString;
using zem::tools::CArtManifest;

namespace {

std::string sourceFolder()
{
	return std::string(ZEM_TEST_SOURCE_ROOT) + "/Gfx/Sources/";
}

// The names of the manifests, "knob3" for "knob3.art".
std::vector<std::string> manifestNames()
{
	// A folder that cannot be opened gives an empty list rather than a failure; the count of 27 in
	// ImageSetsMatchTheirManifests is what catches that.
	std::vector<std::string> names;
	if (DIR* folder = opendir(sourceFolder().c_str()))
	{
		while (const dirent* entry = readdir(folder))
		{
			const std::string name = entry->d_name;
			// The size test has to come first: for a shorter name size() - 4 would wrap around and
			// substr would throw. A name that is just ".art" is skipped too.
			if (name.size() > 4 && name.substr(name.size() - 4) == ".art")
				names.push_back(name.substr(0, name.size() - 4));
		}
		closedir(folder);
	}
	std::sort(names.begin(), names.end());
	return names;
}

CArtManifest readManifest(const std::string& name)
{
	CArtManifest manifest;
	std::string error;
	EXPECT_TRUE(manifest.read(sourceFolder() + name + ".art", error)) << error;
	return manifest;
}

// The plug-in's start-up, as the module runs it: the shared tree loads every font and set.
class CEditorResources : public ::testing::Test
{
protected:
	// Runs once for the suite, not once per test, so the tests share one tree and must leave it as
	// they found it.
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
};

} // namespace

TEST(CArtManifest, ErrorsNameFileAndLine)
{
	zem_test::TempFolder folder;
	const struct
	{
		const char* text;
		const char* expected;
	} cases[] = {
		{"range - 0 3\nimage 0 disc d=8\nimage 1 blob d=8\n", ":3: unknown shape 'blob'"},
		{"image 0 disc d=8 colour=3\n", ":1: unknown setting 'colour'"},
		{"image 0 disc d=eight\n", ":1: unusable value of 'd'"},
		{"image 0 disc bpp=3 d=8\n", ":1: unusable value"},
		{"# fine\n\nimage 4-2 disc d=8\n", ":3: expected: image"},
		{"image 0 disc d=8 +\n", ":1: expected: image"},
		{"range Only 3\n", ":1: expected: range"},
		{"picture 0 disc\n", ":1: unknown line kind 'picture'"},
	};
	for (const auto& c : cases)
	{
		folder.write("set.art", c.text);
		CArtManifest manifest;
		CImageSet set;
		std::string error;
		// An error may come from either stage, so a case passes when read or paint fails; paint
		// runs only after a successful read.
		EXPECT_FALSE(manifest.read(folder.file("set.art"), error) && manifest.paint(set, error)) << c.text;
		EXPECT_NE(error.find(folder.file("set.art") + c.expected), std::string::npos) << error;
	}
}

TEST(CArtManifest, ShapesAreDrawnWhereTheyBelong)
{
	zem_test::TempFolder folder;
	folder.write("set.art", "range - 0 2\n"
							"image 0 disc d=20 ox=3\n"
							"image 1 shadow w=10 h=10 blur=2 ox=1\n"
							"image 2-3 rect bpp=2 w=4 h=2 level=10~30 level2=50\n");
	CArtManifest manifest;
	CImageSet set;
	std::string error;
	ASSERT_TRUE(manifest.read(folder.file("set.art"), error) && manifest.paint(set, error)) << error;
	const zem::CImageLayer& disc = *set.imageAt(0)->layers[0];
	EXPECT_EQ(disc.scale, 2.0);
	EXPECT_EQ(disc.width, 20);
	EXPECT_EQ(disc.offsetX, 3);
	EXPECT_EQ(disc.pixels[10 * 20 + 10], 255);
	EXPECT_EQ(disc.pixels[0], 0);
	EXPECT_EQ(disc.pixels[10 * 20 + 0], disc.pixels[10 * 20 + 19]);
	// A shadow spreads into a margin of twice its blur, keeping its nominal size.
	const zem::CImageLayer& shadow = *set.imageAt(1)->layers[0];
	// blur=2 gives a margin of 4 on each side: the width is 10 + 2 * 4 = 18, the offset 1 - 4 =
	// -3, and extraWidth must be -8 to bring the width back to 10.
	EXPECT_EQ(shadow.width, 18);
	EXPECT_EQ(shadow.offsetX, -3);
	EXPECT_EQ(shadow.width + shadow.extraWidth, 10);
	// Values with "~" run across the images of the line; level2 makes a vertical gradient.
	const zem::CImageLayer& first = *set.imageAt(2)->layers[0];
	const zem::CImageLayer& second = *set.imageAt(3)->layers[0];
	EXPECT_EQ(first.pixels[0], 10);
	EXPECT_EQ(second.pixels[0], 30);
	// With bpp=2 a row takes 4 * 2 = 8 bytes, so index 8 is the first byte of the second and last
	// row, where the gradient has reached level2. Index 1 is the second byte of the first pixel,
	// 255 although the level there is 30.
	EXPECT_EQ(second.pixels[4 * 2], 50);
	EXPECT_EQ(second.pixels[1], 255);
}

// Every set the build embeds is the painting of its manifest, byte for byte.
TEST_F(CEditorResources, ImageSetsMatchTheirManifests)
{
	const std::vector<std::string> names = manifestNames();
	ASSERT_EQ(names.size(), 27u);
	for (const std::string& name : names)
	{
		SCOPED_TRACE(name);
		CImageSet painted;
		std::string error;
		ASSERT_TRUE(readManifest(name).paint(painted, error)) << error;
		CImageSet embedded;
		ASSERT_EQ(zem_test::takeFirstLine(embedded.load(CString(("../../../Gfx/Imagesets/" + name + ".is").c_str()))), "");
		EXPECT_EQ(zem_test::bytesOf(embedded), zem_test::bytesOf(painted));
		EXPECT_EQ(embedded.ranges.count(), static_cast<int>(readManifest(name).ranges.size()));
	}
}

// The shared tree finds every range of every manifest, and every font style it declares.
TEST_F(CEditorResources, SharedTreeServesEveryRangeAndFont)
{
	ASSERT_NE(zem::CObject::sharedObject(), nullptr);
	for (const std::string& name : manifestNames())
	{
		const std::string object = name == "knob3" ? "is.knob2" : "is." + name;
		// The temporary manifest lives until the loop ends because ranges is a member bound
		// directly; a getter returning a reference would not keep it alive before C++23.
		for (const auto& range : readManifest(name).ranges)
			EXPECT_NE(zem::findImageSetImage(CString(object.c_str()), CString(range.name.c_str()), false), nullptr)
				<< object << "#" << range.name;
	}
	const struct
	{
		const char* path;
		int styles;
	} fonts[] = {{"font.base", 3}, {"font.micro", 1}, {"font.micro-sm", 1}, {"font.micro-sm2", 1}, {"font.small", 1},
		{"font.compact", 2}, {"font.title", 1}};
	for (const auto& f : fonts)
	{
		const auto* object = dynamic_cast<const zem::CFontObject*>(zem::CObject::sharedObject()->findObject(CString(f.path)));
		ASSERT_NE(object, nullptr) << f.path;
		int loaded = 0;
		// A style counts when its slot is filled and the font has an image for code 65, "A". Empty
		// slots are allowed, but the total must match exactly, so an extra style fails as well.
		for (const zem::CFont* font : object->styles)
			loaded += font != nullptr && font->imageAt(65) != nullptr ? 1 : 0;
		EXPECT_EQ(loaded, f.styles) << f.path;
	}
	const auto* base = dynamic_cast<const zem::CFontObject*>(zem::CObject::sharedObject()->findObject(CString("font.base")));
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->style(zem::CFontObject::kSuperscript)->fontHeight, 7.5);
	EXPECT_EQ(base->style(zem::CFontObject::kBold)->fontHeight, 10.5);
}

// Every image reference of the plug-in's XML resolves: "image-set" (with "image-set-range")
// and the text markup's "[IMG=path#range...]".
TEST_F(CEditorResources, XmlImageReferencesResolve)
{
	const std::string folder = std::string(ZEM_TEST_SOURCE_ROOT) + "/KespCompressor/Resources/";
	std::vector<std::string> files;
	if (DIR* dir = opendir(folder.c_str()))
	{
		while (const dirent* entry = readdir(dir))
			if (std::string(entry->d_name).find(".xml") != std::string::npos)
				files.push_back(folder + entry->d_name);
		closedir(dir);
	}
	ASSERT_FALSE(files.empty());
	int references = 0;
	auto check = [&](const std::string& path, const std::string& range, const std::string& where) {
		++references;
		EXPECT_NE(zem::findImageSetImage(CString(path.c_str()), CString(range.c_str()), true), nullptr)
			<< where << ": " << path << "#" << range;
	};
	// A live reference such as "{*/ui.style button-image-set}" stands for the values the named
	// attribute is given in the descriptions: each of those must resolve.
	std::vector<pugi::xml_document> documents(files.size());
	std::multimap<std::string, std::string> literals;
	// All files are loaded and their literals gathered before the first check, because a live
	// reference in one file may be given its value in another.
	for (std::size_t i = 0; i < files.size(); ++i)
	{
		ASSERT_TRUE(documents[i].load_file(files[i].c_str())) << files[i];
		for (const pugi::xpath_node& found : documents[i].select_nodes("//*"))
			for (const pugi::xml_attribute attribute : found.node().attributes())
				if (attribute.value()[0] != '{')
					literals.emplace(attribute.name(), attribute.value());
	}
	const auto checkSet = [&](const std::string& value, const std::string& range, const std::string& where) {
		const std::size_t blank = value.find(' ');
		// For an empty value the first operand is already true, so back() is not called on an
		// empty string.
		if (value.rfind("{*", 0) != 0 || blank == std::string::npos || value.back() != '}')
		{
			check(value, range, where);
			return;
		}
		// In the example above the blank is at 11 and the length is 29, so the name is the 29 - 11
		// - 2 = 16 characters of "button-image-set", without the closing brace.
		const std::string name = value.substr(blank + 1, value.size() - blank - 2);
		const auto given = literals.equal_range(name);
		EXPECT_NE(given.first, given.second) << where << ": " << value << " is given nowhere";
		for (auto it = given.first; it != given.second; ++it)
			check(it->second, range, where + " (" + value + ")");
	};
	for (std::size_t i = 0; i < files.size(); ++i)
	{
		const std::string& file = files[i];
		for (const pugi::xpath_node& found : documents[i].select_nodes("//*"))
		{
			const pugi::xml_node node = found.node();
			// A missing image-set-range reads as an empty string, so the set is then looked up
			// with an empty range name.
			if (const pugi::xml_attribute set = node.attribute("image-set"))
				checkSet(set.value(), node.attribute("image-set-range").value(), file);
			for (const pugi::xml_attribute attribute : node.attributes())
			{
				const std::string value = attribute.value();
				for (std::size_t at = value.find("[IMG="); at != std::string::npos; at = value.find("[IMG=", at + 1))
				{
					// The path starts 5 characters in, after "[IMG=", and ends at the first ":" or
					// "]". In "[IMG=a.b#on:2]" the end is 11 and the reference is the 6 characters
					// "a.b#on", split into path "a.b" and range "on"; with no end mark the rest of
					// the value is taken.
					const std::size_t end = value.find_first_of(":]", at);
					const std::string reference = value.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
					const std::size_t hash = reference.find('#');
					check(reference.substr(0, hash), hash == std::string::npos ? "" : reference.substr(hash + 1), file);
				}
			}
		}
	}
	RecordProperty("references", references);
}

} // namespace
} // namespace ZEM_UNITY_ID
