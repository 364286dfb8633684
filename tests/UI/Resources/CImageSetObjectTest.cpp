/*
 * Checks that image-set objects load the file named by their attribute, and that findImageSetImage
 * turns a path, a range name and a fallback flag into an image. The files are blobs in memory,
 * registered before any object loads them. Lookups start at the global shared object, so the tests
 * install their own root there and put the former one back before they release it. The fixture's
 * tree is read-only after loading, while the last test builds a writable one by hand to change the
 * file.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/CZemMemAllocator.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "support/ImageSetBuilders.h"
#include "support/LogCapture.h"
#include "support/ResourceBlobs.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageSetObject;
using zem::CObject;
using zem::CString;
using zem::findImageSetImage;

namespace {

// A knob strip without image 0 ("BG" names it) and a set whose image 0 exists.
void registerSetFiles()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	zem::CImageSet knob;
	zem_test::fillKnobStrip(knob);
	// Taking image 0 out lets a lookup that ends at index 0 find nothing in this set.
	knob.setImage(0, nullptr);
	zem_test::registerBlob("test/is/knob.is", zem_test::bytesOf(knob));
	zem::CImageSet button;
	button.ranges[CString("")] = {1, 8};
	// Starts at 40, past the last image 8, so the range exists but has no image.
	button.ranges[CString("Far")] = {40, 40};
	for (int i = 0; i <= 8; ++i)
		button.setImage(i, zem_test::makeDiscImage(6, 6, 2, i));
	zem_test::registerBlob("test/is/button.is", zem_test::bytesOf(button));
}

const char* const kTree = "<core:object><core:object name='is'>"
						  "<imageset name='knob' file='test/is/knob.is'/>"
						  "<imageset name='button' file='test/is/button.is'/>"
						  "<imageset name='empty' file=''/>"
						  "<core:object name='plain'/>"
						  "</core:object></core:object>";

// The tree is loaded as the plug-in loads its shared tree (it becomes read-only) and then
// serves as the shared object.
class CImageSetObjectTree : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerSetFiles();
		std::string error;
		root = zem_test::loadTree("test/is/tree.xml", kTree, error);
		ASSERT_EQ(error, "");
		previousShared = CObject::sharedObject();
		CObject::setSharedObject(root);
	}

	// The former shared object goes back first, so that the global pointer does not refer to a
	// released tree.
	void TearDown() override
	{
		CObject::setSharedObject(previousShared);
		root->release();
	}

	// Null also when the object at the path is not an image set, as with "is.plain".
	CImageSetObject* object(const char* path) { return dynamic_cast<CImageSetObject*>(root->findObject(CString(path))); }

	CObject* root = nullptr;
	CObject* previousShared = nullptr;
};

} // namespace

TEST_F(CImageSetObjectTree, ObjectsLoadTheirFiles)
{
	ASSERT_NE(object("is.knob"), nullptr);
	ASSERT_NE(object("is.knob")->imageSet, nullptr);
	EXPECT_EQ(object("is.knob")->imageSet->findRange(CString("Indicator")), 6);
	EXPECT_EQ(object("is.empty")->imageSet, nullptr);
	// Read-only once initialised: a new file changes nothing.
	zem::CImageSet* before = object("is.button")->imageSet;
	// The ignored write reports no error, so the unchanged pointer below is what shows that
	// nothing was loaded.
	EXPECT_EQ(zem_test::takeFirstLine(object("is.button")->setAttr(CString("file"), CString("test/is/knob.is"), true)), "");
	EXPECT_EQ(object("is.button")->imageSet, before);
}

TEST_F(CImageSetObjectTree, LookupsResolveFromTheSharedObject)
{
	zem::CImageSet& knob = *object("is.knob")->imageSet;
	zem::CImageSet& button = *object("is.button")->imageSet;
	// Has to exist before the lookups, so that the count at the end covers the whole table.
	zem_test::CLogCapture log;
	const struct
	{
		const char* path;
		const char* range;
		bool fallback;
		// Compared by address: a lookup must return the set's own image and not a copy. "Far"
		// starts at 40, so it gives image 0 with the fallback and null without it.
		zem::CImage* expected;
	} cases[] = {
		{"is.knob", "Indicator", false, knob.imageAt(6)},
		{"shared::is.knob", "LED", false, knob.imageAt(127)},
		{"is.button", "", false, button.imageAt(1)},
		// A missing range reads index 0: entry 0, or null when the set has none.
		{"is.button", "Missing", false, button.imageAt(0)},
		{"is.knob", "Missing", true, nullptr},
		// A range past the images gives entry 0 only with the fallback.
		{"is.button", "Far", true, button.imageAt(0)},
		{"is.button", "Far", false, nullptr},
		{"is.empty", "", true, nullptr},
		{"is.plain", "", true, nullptr},
		{"is.nowhere", "", true, nullptr},
	};
	for (const auto& c : cases)
		EXPECT_EQ(findImageSetImage(CString(c.path), CString(c.range), c.fallback), c.expected) << c.path << "#" << c.range;
	// Without this check, a set that lacked image 0 would make the cases expecting it pass with
	// null on both sides.
	EXPECT_NE(button.imageAt(0), nullptr);
	EXPECT_EQ(log.lines.size(), 2u);
}

// A load that fails must report its error and leave the object with the set it already had, at the
// same address.
TEST(CImageSetObject, FailedLoadKeepsThePreviousSet)
{
	registerSetFiles();
	zem_test::registerPluginTags();
	CObject* shared = zem::zemNew<CObject>();
	// This tree is built by hand and not loaded from markup, so its "file" attribute can still be
	// changed.
	shared->initRoot();
	CObject* previousShared = CObject::sharedObject();
	CObject::setSharedObject(shared);
	CObject* child = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(shared->addChild(CString("imageset"), CString("set"), child)), "");
	auto* set = dynamic_cast<CImageSetObject*>(child);
	ASSERT_NE(set, nullptr);
	ASSERT_EQ(zem_test::takeFirstLine(set->setAttr(CString("file"), CString("test/is/button.is"), true)), "");
	zem::CImageSet* loaded = set->imageSet;
	ASSERT_NE(loaded, nullptr);
	const std::string error = zem_test::takeText(set->setAttr(CString("file"), CString("test/is/nowhere.is"), true), true);
	// The error text must name the object's own source, not just the failure beneath it.
	EXPECT_NE(error.find("UI/Resources/CImageSetObject"), std::string::npos) << error;
	EXPECT_EQ(set->imageSet, loaded);
	// A relative name is never looked for on disk.
	EXPECT_NE(zem_test::takeFirstLine(set->setAttr(CString("file"), CString("../../../Gfx/Imagesets/none.is"), true)), "");
	EXPECT_EQ(set->imageSet, loaded);
	CObject::setSharedObject(previousShared);
	shared->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
