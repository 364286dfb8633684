#pragma once

// The plug-in's shared tree loaded from the embedded "SharedData.xml" when no shared tree is set,
// made without the test framework (benchmarks and fuzz entries use it too). The creators and
// resources are registered first; the tree is released with the scope.
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

namespace zem_test {

class CSharedDataScope
{
public:
	CSharedDataScope()
	{
		if (zem::CClassRegistry::findCreator(zem::CString("audio:modAlphaComp")) == nullptr)
			zem::CCreatorTables::registerAll();
		if (zem::CObject::sharedObject() != nullptr)
			return;
		zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
		m_shared = zem::zemNew<zem::CObject>();
		m_shared->initRoot();
		zem::CObject::setSharedObject(m_shared);
		error = m_shared->loadXMLData(zem::CString("SharedData.xml"), true);
	}
	~CSharedDataScope()
	{
		zem::CErrorChain::release(error);
		if (m_shared == nullptr)
			return;
		zem::CObject::setSharedObject(nullptr);
		m_shared->release();
	}
	CSharedDataScope(const CSharedDataScope&) = delete;
	CSharedDataScope& operator=(const CSharedDataScope&) = delete;

	// What loading the tree reported; null when it loaded (or was there already).
	zem::CErrorChain* error = nullptr;

private:
	zem::CObject* m_shared = nullptr;
};

} // namespace zem_test
