#pragma once

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "KespCompressor/CCreatorTables.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/ResourceBlobs.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

// The plug-in's classes, registered once per process.
inline void registerPluginTags()
{
	if (zem::CClassRegistry::findCreator(zem::CString("core:object")) == nullptr)
	{
		CLogCapture log;
		EXPECT_EQ(zem::CCreatorTables::registerAll(), 0);
	}
}

// Compiles the XML text and registers it as an embedded resource of that name.
inline void registerXml(const std::string& name, const std::string& xml)
{
	std::vector<std::uint8_t> compiled;
	std::string error;
	ASSERT_TRUE(zem::tools::CXmlCompiler().compile(xml, compiled, error)) << error;
	registerBlob(name, compiled);
}

// A new root loaded from the XML text with its whole lifecycle; the first line of the load's
// error (empty on success) goes to `error`. Release the root when done.
inline zem::CObject* loadTree(const std::string& name, const std::string& xml, std::string& error)
{
	registerPluginTags();
	registerXml(name, xml);
	auto* root = zem::zemNew<zem::CObject>();
	root->initRoot();
	error = takeFirstLine(root->loadXMLData(zem::CString(name.c_str()), true));
	return root;
}

} // namespace zem_test
