#pragma once

#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/VSTInterfaces.h"
#include "Platform/CMainLoop.h"

namespace zem {

// Lets the host's UI run loop drive the module's main loop: the loop's two descriptors are
// registered with the host's IRunLoop, and when either is readable the host calls back here on
// its UI thread, which runs the loop's posted work and due timers. Descriptors the main loop
// watches (the editor's X connection) are registered too, for as long as they are watched.
// A host that refuses a descriptor gets one timer instead, every 10 ms, which pumps the loop
// and all its descriptors without waiting. One bridge per process; instances and editor views
// attach and detach, the last detach unregisters. While attached, the loop is the scheduler of
// the main-thread timers (unless one was attached before). Main thread only.
class CVSTRunLoopBridge final : public vst::IEventHandler,
								public vst::ITimerHandler,
								public CVSTObject,
								private CMainLoop::CWatchObserver
{
public:
	static constexpr vst::uint64 kFallbackTimerMs = 10;

	// Finds an IRunLoop on the object (host context, component handler, plug frame) and attaches
	// to it; false when it offers none, refuses both descriptors and timers, or the module has
	// no main loop.
	static bool attach(vst::FUnknown* source);
	// Undoes one successful attach.
	static void detach();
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
	CVSTRunLoopBridge(vst::IRunLoop* runLoop, CMainLoop* loop);
	// The host forgets handlers, not descriptors: every registration is made again. A refusal
	// turns to the fallback timer; false when the host refuses that too.
	bool registerWithHost();
	bool registerDescriptors();
	void unregisterFromHost();
	void scheduleMainTimers();
	void unscheduleMainTimers();
	void onDescriptorWatched(int fd) override;
	void onDescriptorUnwatched(int fd) override;
	~CVSTRunLoopBridge() override;

	vst::IRunLoop* m_runLoop;
	CMainLoop* m_loop;
	int m_attachments = 1;
	bool m_isPolling = false;
	// The main-thread timers run on m_loop because this bridge attached it.
	bool m_schedulesMainTimers = false;
};

} // namespace zem
