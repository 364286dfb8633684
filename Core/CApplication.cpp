/*
 * Creates and tears down the process-wide application and loads the object trees.
 * createApplication prepares the FFT library, the name and the bundle path, then runs init, which
 * ends by loading the shared tree. initRootObject needs that shared tree to exist before it builds
 * a separate root. releaseApplication leaves the shared tree alone; releaseSharedObject is a call
 * of its own.
 */
#include "Core/CApplication.h"

#include "Audio/CFFTKit.h"
#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CZemMemAllocator.h"

ZEM_ERROR_SOURCE("Core/CApplication");

namespace zem {

constinit CApplication* theApplication = nullptr;

namespace {

// First made by start-up, so it outlives the start-up's unwind.
CString& applicationName()
{
	static CString name;
	return name;
}

} // namespace

CErrorChain* CApplication::init(const CApplicationSetup& setup)
{
	writeLog("Initializing application...");
	// Registration comes first, since the compiled XML of the shared tree may use these tags while
	// it loads.
	if (setup.registerCreators != nullptr)
		setup.registerCreators();
	if (setup.resources != nullptr)
		CResourceReader::registerResources(setup.resources);
	return ZEM_PASS_UP(initSharedObject(CString(setup.sharedDataName)));
}

void CApplication::release()
{
	writeLog("Finalizing application...");
	zemDelete(this);
}

CErrorChain* CApplication::initSharedObject(const CString& resourceName)
{
	if (CObject::sharedObject() != nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CApplication_initSharedObject Shared object already exists.");
	CObject* root = zemNew<CObject>();
	// Set before loading, so sharedObject() already returns the root meanwhile. After a failed
	// load a second attempt is refused until releaseSharedObject has run.
	CObject::setSharedObject(root);
	root->initRoot();
	return ZEM_PASS_UP(loadRoot(root, resourceName));
}

CErrorChain* CApplication::initRootObject(CObject*& root, const CString& resourceName)
{
	if (CObject::sharedObject() == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CApplication_initRootObject No shared object created.");
	CObject* created = zemNew<CObject>();
	created->initRoot(zemNew<CEventRegistry>());
	if (CErrorChain* error = loadRoot(created, resourceName))
	{
		// The caller never receives this tree after a failure, so it has to be released here.
		created->release();
		return ZEM_PASS_UP(error);
	}
	root = created;
	return nullptr;
}

CErrorChain* CApplication::loadRoot(CObject* root, const CString& resourceName)
{
	// Without a resource name nothing is loaded, and the lifecycle steps run here in order; the
	// first error skips the rest.
	if (!resourceName.isEmpty())
		return root->loadXMLData(resourceName, true);
	if (CErrorChain* error = root->init())
		return error;
	if (CErrorChain* error = root->postInit())
		return error;
	return root->initChilds();
}

void CApplication::releaseSharedObject()
{
	CObject* root = CObject::sharedObject();
	if (root == nullptr)
		return;
	root->release();
	CObject::setSharedObject(nullptr);
}

CString CApplication::makeName(const char* vendor, const char* product, const char* pluginFormat)
{
	CString name;
	for (const char* part : {vendor, product, pluginFormat})
	{
		name.append(part);
		name.append(" ");
	}
	return name;
}

const CString& CApplication::name()
{
	return applicationName();
}

CErrorChain* createApplication(const CApplicationSetup& setup)
{
	CFFTKit::init();
	applicationName() = CApplication::makeName(setup.vendor, setup.product, setup.pluginFormat);
	CSystem::initBundlePath();
	theApplication = zemNew<CApplication>();
	// theApplication is set before init, so code that runs during start-up can reach it.
	if (CErrorChain* error = theApplication->init(setup))
	{
		theApplication->release();
		theApplication = nullptr;
		return CErrorChain::passUp(error, "Core/Application", __LINE__);
	}
	return nullptr;
}

void releaseApplication()
{
	if (theApplication == nullptr)
		return;
	theApplication->release();
	theApplication = nullptr;
}

CErrorChain* onInstanceCreated()
{
	return nullptr;
}

void onInstanceDestroyed()
{
}

} // namespace zem
