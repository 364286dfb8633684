// A module holding the framework and the plug-in's start-up, as the plug-in module will: the
// tests load it, use what a plug-in instance would, and unload it.
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "support/CompressorInstance.h"

#include <cmath>

namespace {

class CProbeJob : public zem::CWorkerThread
{
public:
	zem::CErrorChain* run() override { return nullptr; }
};

zem::CErrorChain* onTick(void*, std::uint64_t)
{
	return nullptr;
}

} // namespace

// Bit 0: an application exists; bit 1: "shared::project" has its class id; bit 2: a root object
// with its own registry was made and released.
extern "C" __attribute__((visibility("default"))) int zemStartupProbeState()
{
	int state = 0;
	if (zem::theApplication == nullptr)
		return state;
	state |= 1;
	zem::CObject* project = zem::CObject::sharedObject()->findObject(zem::CString("shared::project"));
	if (project != nullptr && project->getAttrString("plugin-uuid").length() == 36)
		state |= 2;
	zem::CObject* root = nullptr;
	if (zem::CErrorChain* error = zem::theApplication->initRootObject(root, zem::CString()))
		zem::CErrorChain::release(error);
	else
	{
		state |= root->getEventRegistry() != nullptr ? 4 : 0;
		root->release();
	}
	return state;
}

// Leaves what a plug-in leaves behind until unload: a parked worker thread and a running timer.
extern "C" __attribute__((visibility("default"))) int zemStartupProbeExercise()
{
	zem::CMainLoop* loop = zem::CMainLoop::main();
	if (loop == nullptr)
		return -1;
	std::uint64_t timerId = 0;
	if (zem::CErrorChain* error = loop->addTimer(&onTick, nullptr, 1000000, timerId))
	{
		zem::CErrorChain::release(error);
		return -2;
	}
	{
		zem::CWorkerThreadPool pool;
		if (zem::CErrorChain* error = pool.addThread(zem::zemNew<CProbeJob>()))
		{
			zem::CErrorChain::release(error);
			return -3;
		}
		pool.thread(0)->startJob();
		if (zem::CErrorChain* error = pool.waitAll(true))
		{
			zem::CErrorChain::release(error);
			return -4;
		}
	}
	// The pool is gone; its thread waits on the parked list for the next one.
	return zem::CWorkerThreadPool::parkedThreadCount();
}

// What a host that never releases an instance leaves at unload: a compressor instance with its
// task thread running and every display listened to, its analyses on the frames' worker, with
// hops in flight. 1 when all of that runs.
extern "C" __attribute__((visibility("default"))) int zemStartupProbeLeaveLiveInstance()
{
	auto* instance = new zem_test::CCompressorInstance();
	if (!instance->initError.empty())
		return -1;
	instance->connectInterface();
	instance->startTaskThread();
	instance->start(48000.0, 2);
	instance->isRecording = false;
	instance->getEnv()->analysesOffThread.store(true);
	zem::CAudioVizCollector& viz = *instance->vizCollector();
	for (const char* stream : {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
			 "plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"})
		viz.addVizListener(viz.acquireVizEntry(zem::CString(stream)));
	const zem_test::CCompressorInstance::Signal sine = [](int, std::int64_t frame) { return 0.5 * std::sin(0.031 * double(frame)); };
	for (int block = 0; block < 200; ++block)
		instance->run(sine, 512);
	return instance->isTaskThreadRunning() && zem::CModSpectrumFrame::isWorkerRunning() ? 1 : 0;
}
