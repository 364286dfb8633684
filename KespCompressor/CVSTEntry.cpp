// The module's only exported symbols: the three entry points a VST3 host looks up.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#include "Audio/VST/CVSTModule.h"

#define ZEM_VST_EXPORT extern "C" __attribute__((visibility("default")))

ZEM_VST_EXPORT bool ModuleEntry(void* libraryHandle)
{
	return zem::CVSTModule::enter(libraryHandle);
}

ZEM_VST_EXPORT bool ModuleExit()
{
	return zem::CVSTModule::exit();
}

ZEM_VST_EXPORT zem::vst::IPluginFactory* GetPluginFactory()
{
	// The plug-in's engine, unless the module was built with another one installed (the test
	// bundle's stand-in) before the host asks.
	if (zem::vstEngineFactory() == nullptr)
		zem::setVSTEngineFactory(&zem::CAudioWrapperVSTEngine::create);
	return zem::CVSTModule::factory(&zem::CAudioWrapperVST3::create);
}
