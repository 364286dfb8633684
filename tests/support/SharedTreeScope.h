#pragma once

#include "Core/CObject.h"
#include "support/XmlTreeLoading.h"

#include <string>

namespace zem_test {

// A tree loaded from XML that serves as the shared tree ("shared::…" paths) while it lives.
class CSharedTreeScope
{
public:
	CSharedTreeScope(const std::string& name, const std::string& xml)
	{
		std::string error;
		root = loadTree(name, xml, error);
		EXPECT_EQ(error, "");
		m_previous = zem::CObject::sharedObject();
		zem::CObject::setSharedObject(root);
	}
	~CSharedTreeScope()
	{
		zem::CObject::setSharedObject(m_previous);
		root->release();
	}
	CSharedTreeScope(const CSharedTreeScope&) = delete;
	CSharedTreeScope& operator=(const CSharedTreeScope&) = delete;

	zem::CObject* root = nullptr;

private:
	zem::CObject* m_previous = nullptr;
};

} // namespace zem_test
