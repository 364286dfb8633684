#include "Audio/VST/CVSTRunLoopBridge.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace zem {

using namespace vst;

namespace {

CVSTRunLoopBridge* bridge = nullptr;
// Whether a host's loop drives the module, for other threads.
std::atomic<bool> isBridgeAttached{false};

} // namespace

CVSTRunLoopBridge::CVSTRunLoopBridge(CMainLoop* loop) : m_loop(loop) {}

CVSTRunLoopBridge::~CVSTRunLoopBridge()
{
	for (const COffer& offer : m_offers)
		offer.runLoop->release();
	if (m_runLoop != nullptr)
		m_runLoop->release();
}

bool CVSTRunLoopBridge::attach(const void* owner, FUnknown* source)
{
	detach(owner);
	CMainLoop* loop = bridge != nullptr ? bridge->m_loop : CMainLoop::main();
	if (source == nullptr || loop == nullptr || loop->wakeDescriptor() < 0)
		return false;
	void* found = nullptr;
	if (source->queryInterface(IRunLoop::iid.data(), &found) != kResultOk || found == nullptr)
		return false;
	auto* runLoop = static_cast<IRunLoop*>(found);
	const bool isFirst = bridge == nullptr;
	CVSTRunLoopBridge* target = isFirst ? new CVSTRunLoopBridge(loop) : bridge;
	const bool drivesNow = target->m_runLoop == nullptr;
	if (drivesNow && !target->driveBy(runLoop))
	{
		runLoop->release();
		if (isFirst)
			target->release();
		return false;
	}
	// The offer keeps the reference queryInterface gave.
	target->m_offers.push_back({owner, runLoop});
	if (isFirst)
	{
		bridge = target;
		loop->setWatchObserver(target);
	}
	target->publishState();
	// Work posted before the host watched the descriptors runs now.
	if (drivesNow)
		loop->processReady();
	return true;
}

void CVSTRunLoopBridge::detach(const void* owner)
{
	if (bridge == nullptr)
		return;
	std::vector<COffer>& offers = bridge->m_offers;
	const auto offer = std::find_if(offers.begin(), offers.end(), [owner](const COffer& each) { return each.owner == owner; });
	if (offer == offers.end())
		return;
	IRunLoop* taken = offer->runLoop;
	offers.erase(offer);
	// The host may stop running the loop as soon as the offer is gone (an editor closed):
	// nothing stays registered with it, and work posted meanwhile waits for the next loop.
	if (taken == bridge->m_runLoop && !bridge->isOffered(taken))
	{
		bridge->unregisterFromHost();
		bridge->driveByFirstOffered();
	}
	taken->release();
	if (!offers.empty())
	{
		bridge->publishState();
		return;
	}
	CVSTRunLoopBridge* last = bridge;
	bridge = nullptr;
	isBridgeAttached.store(false, std::memory_order_release);
	last->m_loop->setWatchObserver(nullptr);
	last->unscheduleMainTimers();
	last->release();
}

bool CVSTRunLoopBridge::isOffered(const IRunLoop* runLoop) const
{
	return std::any_of(m_offers.begin(), m_offers.end(), [runLoop](const COffer& offer) { return offer.runLoop == runLoop; });
}

bool CVSTRunLoopBridge::driveBy(IRunLoop* runLoop)
{
	runLoop->addRef();
	m_runLoop = runLoop;
	m_isPolling = false;
	if (registerWithHost())
		return true;
	m_runLoop = nullptr;
	runLoop->release();
	return false;
}

void CVSTRunLoopBridge::driveByFirstOffered()
{
	for (const COffer& offer : m_offers)
		if (driveBy(offer.runLoop))
			return;
}

void CVSTRunLoopBridge::publishState()
{
	isBridgeAttached.store(m_runLoop != nullptr, std::memory_order_release);
	if (m_runLoop != nullptr)
		scheduleMainTimers();
	else
		unscheduleMainTimers();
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
	if (m_runLoop == nullptr)
		return;
	if (m_isPolling)
		m_runLoop->unregisterTimer(this);
	else
		m_runLoop->unregisterEventHandler(this);
	m_isPolling = false;
	m_runLoop->release();
	m_runLoop = nullptr;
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
	// Nothing drives the loop now: the timers wait for the next host's loop.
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
	// The fallback timer polls every watched descriptor already; without a loop the next one
	// that drives the module registers it.
	if (m_runLoop == nullptr || m_isPolling)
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
	if (m_runLoop == nullptr || m_isPolling)
		return;
	// The host's loop must not poll a descriptor that is about to be closed.
	m_runLoop->unregisterEventHandler(this);
	registerWithHost();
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
