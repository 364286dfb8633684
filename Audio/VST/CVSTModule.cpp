#include "Audio/VST/CVSTModule.h"

#include "Audio/CAudioWorkers.h"

#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/CVSTPluginFactory.h"
#include "Core/CApplication.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace zem {

namespace {

std::atomic<int> entries{0};
std::mutex factoryMutex;

} // namespace

bool CVSTModule::enter(void*)
{
	// Entered again after an exit that found instances alive: their workers run again.
	if (entries.fetch_add(1, std::memory_order_acq_rel) == 0)
		CAudioWorkers::resumeAll();
	return true;
}

bool CVSTModule::exit()
{
	int count = entries.load(std::memory_order_acquire);
	do
	{
		if (count <= 0)
			return false;
	} while (!entries.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
	if (count == 1 && CVSTObject::liveObjects() > 0)
	{
		char line[96];
		std::snprintf(line, sizeof(line), "VST3 module exit with %i plug-in objects still alive", CVSTObject::liveObjects());
		writeLog(line);
		// The host may unload the library next: no worker may still run its code then.
		CAudioWorkers::haltAll();
		return false;
	}
	return true;
}

int CVSTModule::entryCount()
{
	return entries.load(std::memory_order_acquire);
}

vst::IPluginFactory* CVSTModule::factory(vst::FUnknown* (*create)())
{
	// Start-up failed: there is no application and no definition to describe the plug-in.
	if (theApplication == nullptr || CObject::sharedObject() == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> lock(factoryMutex);
	CVSTPluginFactory& factory = CVSTPluginFactory::instance();
	if (!factory.isSetUp())
	{
		const CObject* project = CObject::sharedObject()->findObject(CString("shared::project"));
		if (project == nullptr || !factory.setUp(*project, create))
			return nullptr;
	}
	factory.addRef();
	return &factory;
}

} // namespace zem
