#include "KespCompressor/CStaticInit.h"

#include "Audio/CAudioWorkers.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CBenchCounters.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CProcessValues.h"
#include "Core/CResourceReader.h"
#include "Core/CSeedSource.h"
#include "Core/CSystem.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "Other/CBrush.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"

namespace zem {

extern const CResourceTableEntry kespResources[];

namespace {

void initSeedSource() { seedSource.init(); }
void releaseSeedSource() { seedSource.release(); }

void initBuildInfo() { parseBuildInfo(buildInfoMap(), CStaticInit::kBuildInfo); }
void releaseBuildInfo() { buildInfoMap().clear(); }

// The registries that live in their owners' first-use statics are made here, so they outlive
// this sequence's unwind: the shared tree and the application still use them at unload.
void touchWorkerPool() { (void)CWorkerThreadPool::parkedThreadCount(); }
void touchResourceRegistry() { (void)CResourceReader::findResource(emptyString); }
void touchClassRegistry() { (void)CClassRegistry::objectDescriptor(); }

void createAppDataScopes() { CAppData::createScopes(CString(CStaticInit::kVendor), CString(CStaticInit::kCategory), CString(CStaticInit::kProduct)); }

// The module's main loop: timers and bridged events run on it once the host's run loop drives
// it. A loop that somebody installed before is left alone.
constinit CMainLoop* ownMainLoop = nullptr;

void createMainLoop()
{
	if (CMainLoop::main() != nullptr)
		return;
	ownMainLoop = zemNew<CMainLoop>();
	if (CErrorChain* error = ownMainLoop->init())
		CErrorChain::logAndRelease(error);
	CMainLoop::setMain(ownMainLoop);
}

// Its timers and queued work go with it: no callback into this module after unload.
void destroyMainLoop()
{
	if (ownMainLoop == nullptr)
		return;
	// A host that never let go of its run loop leaves the timers on ours: they wait instead.
	if (CMainTimers::attached() == ownMainLoop)
		CErrorChain::logAndRelease(CMainTimers::attach(nullptr));
	if (CMainLoop::main() == ownMainLoop)
		CMainLoop::setMain(nullptr);
	zemDelete(ownMainLoop);
	ownMainLoop = nullptr;
}

void registerCreators() { (void)CCreatorTables::registerAll(); }

void createTheApplication()
{
	CErrorChain* error = createApplication(CStaticInit::applicationSetup());
	if (error != nullptr)
		CSystem::showErrorMessage(&error);
}

// Only objects that start-up makes (or first-use statics it touches) are destroyed by rows: a
// module-level object of another file may already be gone when the unwind runs. The bundle
// path and folder are filled by the application's creation and free themselves.
// Rows whose objects belong to subsystems not built yet are named and left empty; their owners
// fill them in. Constant-initialised objects (log mutex, size classes, empty string, thread-name
// registry, notifier stripes) need no step: they exist before any code of the module runs.
constexpr CStartupSequence::CRow kRows[CStaticInit::kRowCount] = {
	{"start time", &initStartTime, nullptr},
	{"seed source", &initSeedSource, &releaseSeedSource},
	{"log writer mutex", nullptr, nullptr},
	{"allocator size classes", nullptr, nullptr},
	{"benchmark counters", &CBenchCounters::clear, &CBenchCounters::report},
	{"processor count", &initProcessorCount, nullptr},
	{"empty string", nullptr, nullptr},
	{"empty parameter data", nullptr, nullptr},
	{"build information", &initBuildInfo, &releaseBuildInfo},
	{"bundle path and folder", nullptr, nullptr},
	{"identity strings", nullptr, nullptr},
	{"thread-name registry", nullptr, nullptr},
	{"worker-pool globals", &touchWorkerPool, &CWorkerThreadPool::shutdown},
	{"update-notifier lock stripes", nullptr, nullptr},
	{"resource registry", &touchResourceRegistry, nullptr},
	{"application data: global, group and local scopes", &createAppDataScopes, &CAppData::destroyScopes},
	{"application data: group scope (made with the global one)", nullptr, nullptr},
	{"application data: local scope (made with the global one)", nullptr, nullptr},
	{"brush cache", nullptr, &releaseBrushCache},
	{"shared root object", nullptr, &CApplication::releaseSharedObject},
	{"root class descriptor", &touchClassRegistry, nullptr},
	{"creator registry", nullptr, nullptr},
	{"event registry table", nullptr, nullptr},
	{"class descriptor list", nullptr, nullptr},
	{"visualisation export-slot table", nullptr, nullptr},
	{"empty raw parameter data", nullptr, nullptr},
	{"default parameter storage", nullptr, nullptr},
	{"keyboard-focus holder", nullptr, nullptr},
	{"window renderer table", nullptr, nullptr},
	{"list marker strings", nullptr, nullptr},
	{"file-dialog state", nullptr, nullptr},
	{"UI event bridge table and main loop", &createMainLoop, &destroyMainLoop},
	{"image-resampling record pool", nullptr, nullptr},
	{"FFT set-up cache", nullptr, nullptr},
	{"application", &createTheApplication, &releaseApplication},
};

} // namespace

const CStartupSequence::CRow* CStaticInit::rows()
{
	return kRows;
}

CStartupSequence& CStaticInit::sequence()
{
	static constinit CStartupSequence librarySequence(kRows, kRowCount);
	return librarySequence;
}

const CApplicationSetup& CStaticInit::applicationSetup()
{
	static constexpr CApplicationSetup setup{
		kVendor, kProduct, kPluginFormat, &registerCreators, kespResources, "SharedData.xml"};
	return setup;
}

void staticInit()
{
	CStaticInit::sequence().run();
	// After an unwind in the same process, the workers still held run again.
	CAudioWorkers::resumeAll();
}

void staticShutdown()
{
	CStaticInit::sequence().unwind();
}

} // namespace zem
