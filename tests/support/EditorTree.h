#pragma once

// The editor's tree as a host opens it, for the tests of the editor's own description:
// preferences kept in a folder of the test's own, then "UserInterface.xml" loaded below a new
// application root.
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <string>

namespace zem_test {

// Every application-data scope reads and writes below the folder.
inline void keepPreferencesIn(const TempFolder& folder)
{
	for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
		if (scope != nullptr)
			scope->setBaseFolders(zem::CString(), folder.string("prefs/"));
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

} // namespace zem_test
