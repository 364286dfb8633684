#pragma once

// A suite over trees of its own whose later work runs on a main loop of the test's: bridged
// events (stored settings coming back, releases of replaced views) wait until processReady.
// The library started once per suite; preferences in the test's own folder.
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainLoop.h"
#include "support/EditorTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace zem_test {

class CMainLoopTreeTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		keepPreferencesIn(tmp);
		ASSERT_EQ(nullptr, loop.init());
		zem::CMainLoop::setMain(&loop);
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		root = nullptr;
		loop.processReady();
		zem::CMainLoop::setMain(nullptr);
	}

	TempFolder tmp;
	zem::CMainLoop loop;
	zem::CObject* root = nullptr;
};

} // namespace zem_test
