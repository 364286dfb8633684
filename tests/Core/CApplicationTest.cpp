/*
 * Checks how the application object is created and released, together with the shared object tree
 * that root objects depend on. The fixture captures console output and tears down process-wide
 * state in a fixed order, so nothing carries over into the next fixture test. setupFor builds the
 * setup, createApplication consumes it, and takeText turns the returned error chain into a string
 * in which empty means success. The failure cases load damaged copies of a good resource and
 * expect no application pointer.
 */
#include "Core/CApplication.h"

#include "Audio/CFFTKit.h"
#include "Core/CConsole.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "support/ResourceBlobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zem {
extern const CResourceTableEntry loaderTestResources[];
}

namespace ZEM_UNITY_ID {
namespace {

using zem::CApplication;
using zem::CApplicationSetup;
using zem::CErrorChain;
using zem::CObject;
using zem::CString;

namespace {

class CLogCapture : public zem::CConsole
{
public:
	void restart() override {}
	void writeLine(const char* text) override { lines.emplace_back(text); }
	bool has(const std::string& text) const
	{
		for (const std::string& line : lines)
			if (line.find(text) != std::string::npos)
				return true;
		return false;
	}
	std::vector<std::string> lines;
};

// Flattens an error chain into one comparable string. The trailing newline is cut so tests can
// compare against the bare message, and the empty check must come first because back() on an empty
// string is undefined.
std::string takeText(CErrorChain* chain)
{
	CString text;
	CErrorChain::takeText(chain, text, false);
	std::string line = text.c_str();
	if (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

// Returns a copy of the good tree, so callers can cut or overwrite the bytes while the registered
// table stays intact. Registration has to precede the lookup by name.
std::vector<std::uint8_t> loaderTreeBytes()
{
	zem::CResourceReader::registerResources(zem::loaderTestResources);
	const zem::CResourceEntry* entry = zem::CResourceReader::findResource(CString("test/LoaderTree.xml"));
	return {entry->data, entry->data + entry->size};
}

CApplicationSetup setupFor(const char* sharedDataName)
{
	CApplicationSetup setup;
	setup.vendor = "Tembrix";
	setup.product = "Kesp Compressor";
	setup.pluginFormat = "VST3";
	setup.resources = zem::loaderTestResources;
	setup.sharedDataName = sharedDataName;
	return setup;
}

class CApplicationTest : public ::testing::Test
{
protected:
	// The sink is set before the test body so that messages written during createApplication are
	// captured too.
	void SetUp() override { zem::setConsoleSink(&log); }
	void TearDown() override
	{
		// The sink is detached last: releasing the application still writes its finalizing
		// message, and log dies with the fixture.
		zem::releaseApplication();
		CApplication::releaseSharedObject();
		zem::setConsoleSink(nullptr);
	}

	CLogCapture log;
};

} // namespace

TEST(CApplication, NameEndsInABlank)
{
	EXPECT_STREQ(CApplication::makeName("Tembrix", "Kesp Compressor", "VST3").c_str(), "Tembrix Kesp Compressor VST3 ");
}

TEST_F(CApplicationTest, CreatesTheSharedTreeAndRootsWithTheirOwnRegistry)
{
	ASSERT_EQ(takeText(zem::createApplication(setupFor("test/LoaderTree.xml"))), "");
	ASSERT_NE(zem::theApplication, nullptr);
	EXPECT_TRUE(log.has("Initializing application..."));
	EXPECT_TRUE(zem::CFFTKit::isInitialised());
	EXPECT_STREQ(CApplication::name().c_str(), "Tembrix Kesp Compressor VST3 ");
	ASSERT_NE(CObject::sharedObject(), nullptr);
	EXPECT_NE(CObject::sharedObject()->findObject(CString("shared::g.d1.d2.d3")), nullptr);
	// A second init is refused with an error and does not replace the existing tree.
	EXPECT_EQ(takeText(CApplication::initSharedObject(CString())), "Shared object already exists.");

	CObject* first = nullptr;
	CObject* second = nullptr;
	ASSERT_EQ(takeText(zem::theApplication->initRootObject(first, CString())), "");
	ASSERT_EQ(takeText(zem::theApplication->initRootObject(second, CString())), "");
	ASSERT_NE(first->getEventRegistry(), nullptr);
	// Registry ids are handed out in sequence, so two roots made back to back differ by exactly
	// one. Equal ids would mean the roots share a registry.
	EXPECT_EQ(second->getEventRegistryId(), first->getEventRegistryId() + 1);
	EXPECT_EQ(first->getInitState(), second->getInitState());
	EXPECT_NE(first->getInitState(), 0);
	// The test releases both roots itself, before the application that made them goes away.
	first->release();
	second->release();

	zem::releaseApplication();
	EXPECT_EQ(zem::theApplication, nullptr);
	EXPECT_TRUE(log.has("Finalizing application..."));
}

// A module whose shared tree cannot load has no application: every instance then fails with
// the no-application error instead of running without its definition.
TEST_F(CApplicationTest, FailingSharedDataLeavesNoApplication)
{
	const std::vector<std::uint8_t> good = loaderTreeBytes();
	zem_test::registerBlob("test/Empty.xml", {});
	// Half and Cut are truncations: of 100 good bytes they would keep the first 50 and the first
	// 97.
	zem_test::registerBlob("test/Half.xml", {good.begin(), good.begin() + good.size() / 2});
	zem_test::registerBlob("test/Cut.xml", {good.begin(), good.end() - 3});
	std::vector<std::uint8_t> badHeader = good;
	// The size bound keeps the overwrite inside the vector even if the resource were shorter than
	// eight bytes.
	for (int i = 0; i < 8 && i < static_cast<int>(badHeader.size()); ++i)
		badHeader[i] = 0xFF;
	zem_test::registerBlob("test/BadHeader.xml", badHeader);

	for (const char* name : {"test/NotThere.xml", "test/Empty.xml", "test/Half.xml", "test/Cut.xml", "test/BadHeader.xml"})
	{
		CErrorChain* error = zem::createApplication(setupFor(name));
		EXPECT_NE(error, nullptr) << name;
		CErrorChain::release(error);
		EXPECT_EQ(zem::theApplication, nullptr) << name;
		// Without this a leftover shared object could make the next name fail with "already
		// exists", hiding whether its own data was rejected.
		CApplication::releaseSharedObject();
	}
}

TEST_F(CApplicationTest, RootObjectNeedsTheSharedTree)
{
	// A local application is used without createApplication, so no shared tree exists yet. Once
	// one has been made from an empty name, the second attempt fails for a different reason, the
	// absent resource, and root must stay null both times.
	CApplication application;
	CObject* root = nullptr;
	EXPECT_EQ(takeText(application.initRootObject(root, CString())), "No shared object created.");
	EXPECT_EQ(root, nullptr);

	ASSERT_EQ(takeText(CApplication::initSharedObject(CString())), "");
	EXPECT_NE(takeText(application.initRootObject(root, CString("test/NotThere.xml"))), "");
	EXPECT_EQ(root, nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
