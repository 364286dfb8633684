#pragma once

// The editor's tree as a host opens it, for the tests of the editor's own description:
// preferences kept in a folder of the test's own, then "UserInterface.xml" loaded below a new
// application root.
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "KespCompressor/CStaticInit.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace zem_test {

// Every application-data scope reads and writes below the folder.
inline void keepPreferencesIn(const TempFolder& folder)
{
	for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
		if (scope != nullptr)
			scope->setBaseFolders(zem::CString(), folder.string("prefs/"));
}

// The process's scopes made anew over the folder: nothing another test stored or cached is seen.
inline void freshPreferencesIn(const TempFolder& folder)
{
	zem::CAppData::destroyScopes();
	zem::CAppData::createScopes(zem::CString(zem::CStaticInit::kVendor), zem::CString(zem::CStaticInit::kCategory),
		zem::CString(zem::CStaticInit::kProduct));
	keepPreferencesIn(folder);
}

// A new application root with the editor's description loaded; the error text, empty on success.
// `root` is set once it exists, also when the load then fails.
inline std::string loadEditorTree(zem::CObject*& root)
{
	std::string error = takeText(zem::theApplication->initRootObject(root, zem::CString()));
	if (error.empty() && root != nullptr)
		error = takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
	return error;
}

// The same tree as a host's editor opens it over a running instance (`instanceRoot`), drawn at
// `scale`; the error text, empty on success.
inline std::string loadEditorTreeOver(zem::CObject*& root, zem::CObject* instanceRoot, double scale = 1.0)
{
	std::string error = takeText(zem::theApplication->initRootObject(root, zem::CString()));
	if (error.empty() && scale != 1.0)
		error = takeText(root->setAttrDouble(zem::CString("VisualScale"), scale, true));
	if (error.empty())
		error = takeText(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
	if (error.empty())
		error = takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
	return error;
}

// A suite over the editor's tree: the library started once per suite, a new tree for each test
// with its preferences in the test's own folder.
class CEditorTreeTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		keepPreferencesIn(tmp);
		ASSERT_EQ("", loadEditorTree(root));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
	}
	zem::CObject* find(const char* path) const { return root->findObject(zem::CString(path)); }

	TempFolder tmp;
	zem::CObject* root = nullptr;
};

} // namespace zem_test
