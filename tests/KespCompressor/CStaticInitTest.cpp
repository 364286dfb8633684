/*
 * Checks that the library's start-up rows are created first to last and undone in reverse, and
 * what global state each stage leaves. The order test drives its own sequence, whose observer
 * fills a record with row numbers and snapshots of the globals; the other tests go through
 * staticInit or call createApplication directly. They share process-wide state such as
 * zem::theApplication, so a test that starts something has to take it down again before the next
 * one runs.
 */
#include "KespCompressor/CStaticInit.h"

#include "Audio/Processes/CModSpectrumFrame.h"
#include "Audio/Processes/CModTriode2Preparer.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CProcessValues.h"
#include "Core/CResourceReader.h"
#include "Core/CSeedSource.h"
#include "Core/CSystem.h"
#include "Platform/CMainLoop.h"
#include "support/ResourceBlobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CObject;
using zem::CStartupSequence;
using zem::CStaticInit;
using zem::CString;

namespace {

// Each flag starts at the opposite of what the test expects, so an observer that never reaches its
// row fails the test instead of passing by default.
struct CRecord
{
	std::vector<int> created;
	std::vector<int> destroyed;
	bool applicationAtScopes = true;
	bool sharedTreeAtScopes = true;
	bool scopesAtApplication = false;
	bool mainLoopAtApplication = false;
};

// Indexes into CStaticInit::rows(). The order test compares the names at both, so a row inserted
// before them shows up as a name mismatch; update these numbers then.
constexpr int kScopesRow = 15;
constexpr int kApplicationRow = 34;

// The context is the CRecord given to setObserver, so it has to outlive both the run and the
// unwind.
void record(void* context, int row, const CStartupSequence::CRow&, CStartupSequence::EPhase phase)
{
	auto* seen = static_cast<CRecord*>(context);
	if (phase == CStartupSequence::EPhase::Created)
	{
		seen->created.push_back(row);
		// Row 15 comes before row 34, so the local scope must already exist when the application
		// row reports.
		if (row == kApplicationRow)
		{
			seen->scopesAtApplication = zem::CAppData::getLocalScope() != nullptr;
			seen->mainLoopAtApplication = zem::CMainLoop::main() != nullptr;
		}
		return;
	}
	seen->destroyed.push_back(row);
	// Unwinding passes row 34 before row 15, so the application and its shared tree must be gone
	// by now.
	if (row == kScopesRow)
	{
		seen->applicationAtScopes = zem::theApplication != nullptr;
		seen->sharedTreeAtScopes = CObject::sharedObject() != nullptr;
	}
}

// Needs a live shared tree, since its pointer is used directly. The characters are copied into the
// returned string before any temporary CString ends.
std::string uuidOfProject()
{
	CObject* project = CObject::sharedObject()->findObject(CString("shared::project"));
	return project != nullptr ? project->getAttrString("plugin-uuid").c_str() : "";
}

// The test program runs the library's start-up explicitly, once per suite, so that tests that
// do not want an application never see one.
class CStaticInitApp : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
};

} // namespace

TEST(CStaticInit, RowsStartAndUnloadInOrder)
{
	CRecord seen;
	CStartupSequence sequence(CStaticInit::rows(), CStaticInit::kRowCount);
	sequence.setObserver(&record, &seen);
	sequence.run();
	ASSERT_NE(zem::theApplication, nullptr);
	EXPECT_TRUE(seen.scopesAtApplication);
	EXPECT_TRUE(seen.mainLoopAtApplication);
	EXPECT_STREQ(CStaticInit::rows()[kApplicationRow].name, "application");
	EXPECT_STREQ(CStaticInit::rows()[kScopesRow].name, "application data: global, group and local scopes");
	sequence.unwind();

	std::vector<int> expected;
	// With three rows this gives 0, 1, 2 and an expected unwind of 2, 1, 0. Comparing whole
	// vectors also catches a skipped or repeated row.
	for (int row = 0; row < CStaticInit::kRowCount; ++row)
		expected.push_back(row);
	EXPECT_EQ(seen.created, expected);
	EXPECT_EQ(seen.destroyed, std::vector<int>(expected.rbegin(), expected.rend()));
	EXPECT_FALSE(seen.applicationAtScopes);
	EXPECT_FALSE(seen.sharedTreeAtScopes);
	EXPECT_EQ(zem::theApplication, nullptr);
	EXPECT_EQ(zem::CAppData::getGlobalScope(), nullptr);
	EXPECT_EQ(zem::CMainLoop::main(), nullptr);
	EXPECT_TRUE(zem::buildInfoMap().isEmpty());
}

// An unwind is not an unload: the test program unwinds between suites, and whoever still holds
// the spectrum frames' worker or the triode preparer keeps them running (only the module's
// unload stops them for good).
TEST(CStaticInit, AnUnwindLeavesTheWorkersToThoseWhoHoldThem)
{
	zem::staticInit();
	zem::CModSpectrumFrame::startWorker();
	zem::CModTriode2Preparer::acquire();
	zem::staticShutdown();
	EXPECT_TRUE(zem::CModSpectrumFrame::isWorkerRunning());
	EXPECT_TRUE(zem::CModTriode2Preparer::isRunning());
	// Both holds are given back only after the checks, so that this test does not keep them into
	// later ones.
	zem::CModTriode2Preparer::release();
	zem::CModSpectrumFrame::stopWorker();
}

TEST_F(CStaticInitApp, LoadsThePluginIdentity)
{
	ASSERT_NE(zem::theApplication, nullptr);
	EXPECT_STREQ(CString(zem::CApplication::name()).c_str(), "Tembrix Kesp Compressor VST3 ");
	const std::string uuid = uuidOfProject();
	// A UUID's text form is 32 hex digits and four hyphens. The length must be asserted first,
	// because the next lines index up to 23.
	ASSERT_EQ(uuid.size(), 36u);
	EXPECT_EQ(uuid[8], '-');
	EXPECT_EQ(uuid[23], '-');

	const CString* bundleId = zem::buildInfoMap().findValue(CString("_bundle-id"));
	ASSERT_NE(bundleId, nullptr);
	EXPECT_STREQ(bundleId->c_str(), "com.tembrix.audio-plugins.VST3.KespCompressor");
	EXPECT_STREQ(zem::buildInfoMap().findValue(CString("_build-plat"))->c_str(), "linux");
	EXPECT_STREQ(zem::buildInfoMap().findValue(CString("_build-arch-list"))->c_str(), "x86_64");
	EXPECT_GE(zem::processorCount, 1);
	EXPECT_GT(zem::startTimeNs, 0u);
	EXPECT_NE(zem::nextNoiseSeed(), zem::nextNoiseSeed());

	// Registering the tables again leaves one entry per name.
	const zem::CResourceEntry* before = zem::CResourceReader::findResource(CString("SharedData.xml"));
	ASSERT_NE(before, nullptr);
	zem::CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
	// Compares the addresses of the data, not its contents.
	EXPECT_EQ(zem::CResourceReader::findResource(CString("SharedData.xml"))->data, before->data);
}

// The plug-in's own resource, damaged: the load fails with an error and takes no application.
TEST(CStaticInit, DamagedSharedDataFailsCleanly)
{
	zem::CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
	const zem::CResourceEntry* entry = zem::CResourceReader::findResource(CString("SharedData.xml"));
	ASSERT_NE(entry, nullptr);
	const std::vector<std::uint8_t> good(entry->data, entry->data + entry->size);
	// For a 1000-byte resource the kept lengths are 0, 7, 500 and 999, so even one missing final
	// byte must be reported.
	for (std::size_t cut : {std::size_t(0), std::size_t(7), good.size() / 2, good.size() - 1})
	{
		zem_test::registerBlob("test/DamagedSharedData.xml", {good.begin(), good.begin() + static_cast<long>(cut)});
		zem::CApplicationSetup setup = CStaticInit::applicationSetup();
		setup.registerCreators = nullptr;
		setup.resources = nullptr;
		setup.sharedDataName = "test/DamagedSharedData.xml";
		zem::CErrorChain* error = zem::createApplication(setup);
		EXPECT_NE(error, nullptr) << cut;
		zem::CErrorChain::release(error);
		EXPECT_EQ(zem::theApplication, nullptr) << cut;
		// Drops whatever tree the failed load left, so that the next length starts without it.
		zem::CApplication::releaseSharedObject();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
