#pragma once

#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/VSTInterfaces.h"
#include "Platform/CMainLoop.h"

#include <vector>

namespace zem {

// Lets the host's UI run loop drive the module's main loop: the loop's two descriptors are
// registered with the host's IRunLoop, and when either is readable the host calls back here on
// its UI thread, which runs the loop's posted work and due timers. Descriptors the main loop
// watches (the editor's X connection) are registered too, for as long as they are watched.
// A host that refuses a descriptor gets one timer instead, every 10 ms, which pumps the loop
// and all its descriptors without waiting.
//
// One bridge per process. Instances and editor views (owners) offer the run loops the host gave
// them; the module registers with one of them at a time, the one offered first that is still
// offered. A host runs an editor's loop only while the editor is open: when its owner takes the
// offer back, nothing stays registered with that loop and the next offered loop takes over; with
// none left, no host loop drives the module (the engine's task thread serves it then). While a
// loop drives it, the main loop is the scheduler of the main-thread timers (unless one was
// attached before). Main thread only.
class CVSTRunLoopBridge final : public vst::IEventHandler,
								public vst::ITimerHandler,
								public CVSTObject,
								private CMainLoop::CWatchObserver
{
public:
	static constexpr vst::uint64 kFallbackTimerMs = 10;

	// Offers the IRunLoop found on the object (host context, component handler, plug frame) for
	// as long as `owner` keeps the offer; an owner's earlier offer is taken back first. False,
	// and nothing offered, when the object has none, the module has no main loop, or no loop
	// drives the module and this one refuses both descriptors and timers.
	static bool attach(const void* owner, vst::FUnknown* source);
	// Takes the owner's offer back (nothing when it made none).
	static void detach(const void* owner);
	// Any thread: whether a host's run loop drives the module's main loop now.
	static bool isAttached();
	// Whether the host's loop drives ours by the fallback timer.
	static bool isPolling();

	vst::tresult queryInterface(const char* iidBytes, void** obj) override;
	ZEM_VST_REFERENCE_COUNTING
	// Host's UI thread.
	void onFDIsSet(int fd) override;
	// Host's UI thread.
	void onTimer() override;

private:
	struct COffer
	{
		const void* owner;
		vst::IRunLoop* runLoop;
	};

	explicit CVSTRunLoopBridge(CMainLoop* loop);
	bool isOffered(const vst::IRunLoop* runLoop) const;
	// Registers with the loop, which then drives the module; false, with nothing registered, when
	// it refuses both descriptors and timers.
	bool driveBy(vst::IRunLoop* runLoop);
	// The host forgets handlers, not descriptors: every registration is made again. A refusal
	// turns to the fallback timer; false when the host refuses that too.
	bool registerWithHost();
	bool registerDescriptors();
	void unregisterFromHost();
	// The first offered loop that takes the registrations drives the module, if any.
	void driveByFirstOffered();
	void publishState();
	void scheduleMainTimers();
	void unscheduleMainTimers();
	void onDescriptorWatched(int fd) override;
	void onDescriptorUnwatched(int fd) override;
	~CVSTRunLoopBridge() override;

	CMainLoop* m_loop;
	// In the order they came; each holds a reference to its loop.
	std::vector<COffer> m_offers;
	// The offered loop registered with (it holds a reference of its own); null while none drives
	// the module.
	vst::IRunLoop* m_runLoop = nullptr;
	bool m_isPolling = false;
	// The main-thread timers run on m_loop because this bridge attached it.
	bool m_schedulesMainTimers = false;
};

} // namespace zem
