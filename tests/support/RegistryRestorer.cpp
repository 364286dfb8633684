#include "Core/CClassRegistry.h"

#include <gtest/gtest.h>

namespace {

// The class registry is process-wide: every test leaves it as it found it, so that the whole
// program passes as one process in any order, as it does with one process per test.
// Suites are restored too: a suite's own set-up (a library start) runs before its first test.
class CRegistryRestorer : public ::testing::EmptyTestEventListener
{
	void OnTestSuiteStart(const ::testing::TestSuite&) override { m_beforeSuite = zem::CClassRegistry::takeSnapshot(); }
	void OnTestStart(const ::testing::TestInfo&) override { m_beforeTest = zem::CClassRegistry::takeSnapshot(); }
	// After the test's fixture is gone, with every object it made.
	void OnTestEnd(const ::testing::TestInfo&) override { zem::CClassRegistry::restoreSnapshot(m_beforeTest); }
	void OnTestSuiteEnd(const ::testing::TestSuite&) override { zem::CClassRegistry::restoreSnapshot(m_beforeSuite); }

	zem::CClassRegistry::CSnapshot m_beforeSuite;
	zem::CClassRegistry::CSnapshot m_beforeTest;
};

const bool installed = [] {
	::testing::UnitTest::GetInstance()->listeners().Append(new CRegistryRestorer);
	return true;
}();

} // namespace
