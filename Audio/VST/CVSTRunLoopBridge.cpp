#include "Audio/VST/CVSTRunLoopBridge.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"

#include <atomic>
#include <cstdio>

namespace zem {

using namespace vst;

namespace {

CVSTRunLoopBridge* bridge = nullptr;
// Whether `bridge` is set, for other threads.
std::atomic<bool> isBridgeAttached{false};

} // namespace

CVSTRunLoopBridge::CVSTRunLoopBridge(IRunLoop* runLoop, CMainLoop* loop) : m_runLoop(runLoop), m_loop(loop)
{
	m_runLoop->addRef();
}

CVSTRunLoopBridge::~CVSTRunLoopBridge()
{
	m_runLoop->release();
}

bool CVSTRunLoopBridge::attach(FUnknown* source)
{
	if (bridge != nullptr)
	{
		++bridge->m_attachments;
		return true;
	}
	CMainLoop* loop = CMainLoop::main();
	if (source == nullptr || loop == nullptr || loop->wakeDescriptor() < 0)
		return false;
	void* found = nullptr;
	if (source->queryInterface(IRunLoop::iid.data(), &found) != kResultOk || found == nullptr)
		return false;
	auto* runLoop = static_cast<IRunLoop*>(found);
	auto* created = new CVSTRunLoopBridge(runLoop, loop);
	runLoop->release();
	if (!created->registerWithHost())
	{
		created->release();
		return false;
	}
	bridge = created;
	isBridgeAttached.store(true, std::memory_order_release);
	loop->setWatchObserver(created);
	created->scheduleMainTimers();
	// Work posted before the host watched the descriptors runs now.
	loop->processReady();
	return true;
}

bool CVSTRunLoopBridge::registerWithHost()
{
	if (m_isPolling)
		return true;
	if (registerDescriptors())
	{
		char line[96];
		std::snprintf(line, sizeof line, "Host run loop: %d descriptors registered", 2 + m_loop->watchCount());
		writeLog(line);
		return true;
	}
	m_runLoop->unregisterEventHandler(this);
	m_isPolling = m_runLoop->registerTimer(this, kFallbackTimerMs) == kResultOk;
	if (m_isPolling)
		writeLog("Host run loop: descriptors refused, polled by the host's timer");
	return m_isPolling;
}

void CVSTRunLoopBridge::unregisterFromHost()
{
	if (m_isPolling)
		m_runLoop->unregisterTimer(this);
	else
		m_runLoop->unregisterEventHandler(this);
	m_isPolling = false;
	writeLog("Host run loop: handlers unregistered");
}

void CVSTRunLoopBridge::scheduleMainTimers()
{
	// The editor's timers (frames, transitions, meters) wait for a scheduler; ours runs them
	// now that the host's loop drives it. A scheduler somebody attached before stays.
	if (CMainTimers::attached() != nullptr)
		return;
	CErrorChain* error = CMainTimers::attach(m_loop);
	m_schedulesMainTimers = CMainTimers::attached() == m_loop;
	if (error != nullptr)
		CErrorChain::logAndRelease(error);
}

void CVSTRunLoopBridge::unscheduleMainTimers()
{
	// Nothing drives the loop any more: the timers wait for the next host's loop.
	if (m_schedulesMainTimers && CMainTimers::attached() == m_loop)
		CErrorChain::logAndRelease(CMainTimers::attach(nullptr));
	m_schedulesMainTimers = false;
}

bool CVSTRunLoopBridge::registerDescriptors()
{
	bool registered = m_runLoop->registerEventHandler(this, m_loop->wakeDescriptor()) == kResultOk;
	if (registered && m_loop->timerDescriptor() >= 0)
		registered = m_runLoop->registerEventHandler(this, m_loop->timerDescriptor()) == kResultOk;
	for (int i = 0; registered && i < m_loop->watchCount(); ++i)
		registered = m_runLoop->registerEventHandler(this, m_loop->watchedDescriptor(i)) == kResultOk;
	return registered;
}

void CVSTRunLoopBridge::onDescriptorWatched(int fd)
{
	// The fallback timer polls every watched descriptor already.
	if (m_isPolling)
		return;
	if (m_runLoop->registerEventHandler(this, fd) == kResultOk)
	{
		char line[96];
		std::snprintf(line, sizeof line, "Host run loop: descriptor %d registered", fd);
		writeLog(line);
		return;
	}
	registerWithHost();
}

void CVSTRunLoopBridge::onDescriptorUnwatched(int)
{
	if (m_isPolling)
		return;
	// The host's loop must not poll a descriptor that is about to be closed.
	m_runLoop->unregisterEventHandler(this);
	registerWithHost();
}

void CVSTRunLoopBridge::detach()
{
	if (bridge == nullptr || --bridge->m_attachments > 0)
		return;
	CVSTRunLoopBridge* last = bridge;
	bridge = nullptr;
	isBridgeAttached.store(false, std::memory_order_release);
	last->m_loop->setWatchObserver(nullptr);
	last->unscheduleMainTimers();
	last->unregisterFromHost();
	last->release();
}

bool CVSTRunLoopBridge::isAttached()
{
	return isBridgeAttached.load(std::memory_order_acquire);
}

bool CVSTRunLoopBridge::isPolling()
{
	return bridge != nullptr && bridge->m_isPolling;
}

tresult CVSTRunLoopBridge::queryInterface(const char* iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	if (FUnknown::iid.matches(iidBytes) || IEventHandler::iid.matches(iidBytes))
	{
		*obj = static_cast<IEventHandler*>(this);
		addReference();
		return kResultOk;
	}
	if (ITimerHandler::iid.matches(iidBytes))
	{
		*obj = static_cast<ITimerHandler*>(this);
		addReference();
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

void CVSTRunLoopBridge::onFDIsSet(int fd)
{
	if (fd == m_loop->wakeDescriptor() || fd == m_loop->timerDescriptor())
		m_loop->processReady();
	else
		m_loop->processDescriptor(fd);
}

void CVSTRunLoopBridge::onTimer()
{
	// Posted work, due timers and whatever arrived on a watched descriptor, without waiting.
	m_loop->pump(0);
}

} // namespace zem
