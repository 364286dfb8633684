#pragma once

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

namespace zem::bench {

// The plug-in's shared tree, loaded once for every benchmark of the process that uses it and
// kept as the shared object.
inline CObject* sharedTree()
{
	static CObject* root = [] {
		CCreatorTables::registerAll();
		CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
		auto* tree = zemNew<CObject>();
		tree->initRoot();
		CObject::setSharedObject(tree);
		CErrorChain::logAndRelease(tree->loadXMLData(CString("SharedData.xml"), true));
		return tree;
	}();
	return root;
}

} // namespace zem::bench
