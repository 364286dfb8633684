#pragma once

#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/VSTInterfaces.h"
#include "Platform/CMainLoop.h"

namespace zem {

// Lets the host's UI run loop drive the module's main loop: the loop's two descriptors are
// registered with the host's IRunLoop, and when either is readable the host calls back here on
// its UI thread, which runs the loop's posted work and due timers. Descriptors the main loop
// watches (the editor's X connection) are registered too, for as long as they are watched.
// One bridge per run loop; instances attach and detach, the last detach unregisters. Main
// thread only.
class CVSTRunLoopBridge final : public vst::IEventHandler, public CVSTObject, private CMainLoop::CWatchObserver
{
public:
	// Finds an IRunLoop on the object (host context, component handler, plug frame) and attaches
	// to it; false when it offers none or the module has no main loop.
	static bool attach(vst::FUnknown* source);
	// Undoes one successful attach.
	static void detach();
	static bool isAttached();

	vst::tresult queryInterface(const char* iidBytes, void** obj) override;
	ZEM_VST_REFERENCE_COUNTING
	// Host's UI thread.
	void onFDIsSet(int fd) override;

private:
	CVSTRunLoopBridge(vst::IRunLoop* runLoop, CMainLoop* loop);
	// The host forgets handlers, not descriptors: every registration is made again.
	bool registerDescriptors();
	void onDescriptorWatched(int fd) override;
	void onDescriptorUnwatched(int fd) override;
	~CVSTRunLoopBridge() override;

	vst::IRunLoop* m_runLoop;
	CMainLoop* m_loop;
	int m_attachments = 1;
};

} // namespace zem
