#pragma once

#include "Core/CApplicationSetup.h"
#include "Core/CString.h"

namespace zem {

class CErrorChain;
class CObject;

// The plug-in library's one application object: its initialisation registers the tags and the
// embedded resources and loads the shared tree; afterwards it gives every plug-in instance and
// every editor a root object of its own. What it sets up lives in process-wide objects.
class CApplication
{
public:
	CApplication() = default;
	CApplication(const CApplication&) = delete;
	CApplication& operator=(const CApplication&) = delete;

	// Fails when the shared tree cannot be loaded: without it no instance can work.
	[[nodiscard]] CErrorChain* init(const CApplicationSetup& setup);
	// Logs and frees the object.
	void release();

	// The shared root is made once; after a failed load it keeps what was loaded until
	// releaseSharedObject.
	[[nodiscard]] static CErrorChain* initSharedObject(const CString& resourceName);
	// A new root with its own event registry; with an empty name an empty root that has run
	// init, postInit and initChilds. Nothing is stored in root on failure.
	[[nodiscard]] CErrorChain* initRootObject(CObject*& root, const CString& resourceName);
	// Unload: the whole shared tree goes.
	static void releaseSharedObject();

	// Vendor, product and format, each followed by one blank.
	static CString makeName(const char* vendor, const char* product, const char* pluginFormat);
	// Empty before createApplication.
	static const CString& name();

private:
	[[nodiscard]] static CErrorChain* loadRoot(CObject* root, const CString& resourceName);
};

// The application; null while none exists (also after a failed creation).
extern CApplication* theApplication;

// Sets up the FFT library, builds the application name, finds the bundle and creates and
// initialises theApplication; on failure no application is left.
[[nodiscard]] CErrorChain* createApplication(const CApplicationSetup& setup);
// Releases theApplication when there is one.
void releaseApplication();

// Hooks of every plug-in instance's construction and destruction.
[[nodiscard]] CErrorChain* onInstanceCreated();
void onInstanceDestroyed();

} // namespace zem
