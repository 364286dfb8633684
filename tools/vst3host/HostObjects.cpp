/*
 * Implements the host objects a plug-in is handed under test, all built on one reference count
 * that starts at 1 for the creator and deletes the object when it reaches 0. Interface queries go
 * through answer(), with extra branches where an object also offers a second interface. The run
 * loop does nothing by itself: handlers and timers run only inside dispatchOnce(), on its caller's
 * thread. Streams, parameter queues and event lists are plain containers without locks, while the
 * component handler guards its log with one mutex and imitates the host's own lock with another.
 */
#include "HostObjects.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace zem::vst3host {

using namespace ::zem::vst;

namespace {

// Shared by every host object in the process and atomic, because references may be dropped on
// different threads.
std::atomic<int> liveObjects{0};

// The cast to Interface picks the base that is handed out for FUnknown too, so repeated queries of
// one object give the same FUnknown address. A success adds the reference the caller must release;
// a refusal nulls the out pointer.
template<typename Interface, typename Object>
tresult answer(Object* object, const char* iid, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	if (FUnknown::iid.matches(iid) || Interface::iid.matches(iid))
	{
		*obj = static_cast<Interface*>(object);
		object->addRef();
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace

int liveHostObjects()
{
	return liveObjects.load();
}

CHostCounted::CHostCounted()
{
	++liveObjects;
}

CHostCounted::~CHostCounted()
{
	--liveObjects;
}

// The new count is kept in a local because the member is gone once the object has deleted itself.
uint32 CHostCounted::releaseReference()
{
	const uint32 left = --m_references;
	if (left == 0)
		delete this;
	return left;
}

CHostApplication::CHostApplication(CRunLoop* runLoop) : m_runLoop(runLoop)
{
	m_runLoop->addRef();
}

CHostApplication::~CHostApplication()
{
	if (m_runLoop != nullptr)
		m_runLoop->release();
}

// The run loop is a separate object, so the reference is added to the loop and not to this
// application.
tresult CHostApplication::queryInterface(const char* iid, void** obj)
{
	if (m_runLoop != nullptr && obj != nullptr && IRunLoop::iid.matches(iid))
	{
		*obj = static_cast<IRunLoop*>(m_runLoop);
		m_runLoop->addRef();
		return kResultOk;
	}
	return answer<IHostApplication>(this, iid, obj);
}

tresult CRunLoop::queryInterface(const char* iid, void** obj)
{
	return answer<IRunLoop>(this, iid, obj);
}

// Drops the references of handlers still registered; each entry holds one of its own.
CRunLoop::~CRunLoop()
{
	for (auto& [handler, fd] : m_handlers)
		handler->release();
	for (CTimer& timer : m_timers)
		timer.handler->release();
}

namespace {

// Taken from the steady clock, so a change of the system time does not shift due times.
std::int64_t nowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The first call comes one full period after registration. Registering a handler twice gives two
// independent entries, each with its own reference.
tresult CRunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds)
{
	if (handler == nullptr || milliseconds == 0)
		return kInvalidArgument;
	if (!m_acceptsTimers)
		return kResultFalse;
	handler->addRef();
	m_timers.push_back({handler, milliseconds, nowMs() + static_cast<std::int64_t>(milliseconds)});
	return kResultOk;
}

tresult CRunLoop::unregisterTimer(ITimerHandler* handler)
{
	bool found = false;
	// Removes all entries of the handler; walking backwards keeps the indexes still to be visited
	// valid after an erase.
	for (std::size_t i = m_timers.size(); i-- > 0;)
		if (m_timers[i].handler == handler)
		{
			handler->release();
			m_timers.erase(m_timers.begin() + static_cast<std::ptrdiff_t>(i));
			found = true;
		}
	return found ? kResultOk : kResultFalse;
}

bool CRunLoop::fireDueTimer()
{
	const std::int64_t now = nowMs();
	for (CTimer& timer : m_timers)
		if (timer.dueMs <= now)
		{
			// The next due time is set before the call, because the handler may change m_timers
			// and leave this reference dangling. It counts from now, so missed periods are not
			// made up: with a period of 100, a timer due at 1000 but reached at 1350 fires once
			// and is next due at 1450.
			timer.dueMs = now + static_cast<std::int64_t>(timer.periodMs);
			// The handler may unregister itself: it is called on a held reference.
			ITimerHandler* handler = timer.handler;
			handler->addRef();
			handler->onTimer();
			handler->release();
			// One timer per call: going on with the loop after a handler may have changed the
			// vector would be invalid.
			return true;
		}
	return false;
}

tresult CRunLoop::registerEventHandler(IEventHandler* handler, int fd)
{
	if (handler == nullptr || fd < 0)
		return kInvalidArgument;
	if (!m_acceptsDescriptors)
		return kResultFalse;
	handler->addRef();
	m_handlers.emplace_back(handler, fd);
	return kResultOk;
}

tresult CRunLoop::unregisterEventHandler(IEventHandler* handler)
{
	bool found = false;
	for (std::size_t i = m_handlers.size(); i-- > 0;)
		if (m_handlers[i].first == handler)
		{
			handler->release();
			m_handlers.erase(m_handlers.begin() + static_cast<std::ptrdiff_t>(i));
			found = true;
		}
	return found ? kResultOk : kResultFalse;
}

// Runs at most one handler per call, with timers already due going ahead of descriptors.
bool CRunLoop::dispatchOnce(int timeoutMs)
{
	if (fireDueTimer())
		return true;
	std::int64_t waitMs = timeoutMs;
	// Shortens the wait to the nearest timer: with a timeout of 50 and a timer due in 20, poll
	// waits 20. The floor of 0 matters because poll takes a negative timeout as waiting forever.
	for (const CTimer& timer : m_timers)
		waitMs = std::min(waitMs, std::max<std::int64_t>(timer.dueMs - nowMs(), 0));
	std::vector<pollfd> fds;
	for (const auto& [handler, fd] : m_handlers)
		fds.push_back({fd, POLLIN, 0});
	// On a timeout a timer may have come due meanwhile, so the timers are looked at once more.
	if (poll(fds.data(), fds.size(), static_cast<int>(waitMs)) <= 0)
		return fireDueTimer();
	// fds was built in the order of m_handlers, so index i names the same entry in both. Returning
	// after the first handler keeps that pairing from being used once the handler has changed the
	// list; other readable descriptors are reported again by the next poll.
	for (std::size_t i = 0; i < fds.size(); ++i)
		if ((fds[i].revents & POLLIN) != 0)
		{
			// The handler may unregister itself: it is called on a held reference.
			IEventHandler* handler = m_handlers[i].first;
			handler->addRef();
			handler->onFDIsSet(fds[i].fd);
			handler->release();
			return true;
		}
	return false;
}

CPlugFrame::CPlugFrame(CRunLoop* runLoop) : m_runLoop(runLoop)
{
	if (m_runLoop != nullptr)
		m_runLoop->addRef();
}

CPlugFrame::~CPlugFrame()
{
	if (m_runLoop != nullptr)
		m_runLoop->release();
}

tresult CPlugFrame::queryInterface(const char* iid, void** obj)
{
	if (m_runLoop != nullptr && obj != nullptr && IRunLoop::iid.matches(iid))
	{
		*obj = static_cast<IRunLoop*>(m_runLoop);
		m_runLoop->addRef();
		return kResultOk;
	}
	return answer<IPlugFrame>(this, iid, obj);
}

// The size is recorded before the view is told, so it is kept even if onSize fails; the view's own
// result is passed back.
tresult CPlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
	if (view == nullptr || newSize == nullptr)
		return kInvalidArgument;
	resizes.push_back(*newSize);
	return view->onSize(newSize);
}

tresult CHostApplication::getName(char16* name)
{
	const char16_t text[] = u"zem strict host";
	// Copies the terminator as well: 15 characters and the zero make 16 units, which the caller's
	// buffer must hold.
	std::memcpy(name, text, sizeof(text));
	return kResultOk;
}

tresult CHostApplication::createInstance(char*, char*, void** obj)
{
	if (obj != nullptr)
		*obj = nullptr;
	return kNotImplemented;
}

tresult CMemoryStream::queryInterface(const char* iid, void** obj)
{
	return answer<IBStream>(this, iid, obj);
}

tresult CMemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
	if (numBytes < 0)
		return kInvalidArgument;
	// A seek may have put the position beyond the end; the test keeps the unsigned subtraction
	// from wrapping. A short read still answers kResultOk: with 10 bytes and position 8, asking
	// for 4 gives 2.
	const std::size_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
	const std::size_t count = std::min<std::size_t>(left, static_cast<std::size_t>(numBytes));
	if (count > 0)
		std::memcpy(buffer, m_bytes.data() + m_position, count);
	m_position += count;
	if (numBytesRead != nullptr)
		*numBytesRead = static_cast<int32>(count);
	return kResultOk;
}

tresult CMemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
	if (numBytes < 0)
		return kInvalidArgument;
	const auto* bytes = static_cast<const std::uint8_t*>(buffer);
	// Overwrites in place and grows only past the end. After a seek beyond the end the gap is
	// filled with zeros: size 4, position 10 and 2 bytes written give size 12.
	if (m_position + numBytes > m_bytes.size())
		m_bytes.resize(m_position + numBytes);
	std::memcpy(m_bytes.data() + m_position, bytes, static_cast<std::size_t>(numBytes));
	m_position += static_cast<std::size_t>(numBytes);
	if (numBytesWritten != nullptr)
		*numBytesWritten = numBytes;
	return kResultOk;
}

tresult CMemoryStream::seek(int64 pos, int32 mode, int64* result)
{
	// An unknown mode falls through to the size here and is refused by the next check, before the
	// position is touched. From the end, size 10 and pos -4 give position 6.
	int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? static_cast<int64>(m_position) : static_cast<int64>(m_bytes.size()));
	if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
		return kInvalidArgument;
	m_position = static_cast<std::size_t>(base + pos);
	if (result != nullptr)
		*result = static_cast<int64>(m_position);
	return kResultOk;
}

tresult CMemoryStream::tell(int64* pos)
{
	if (pos == nullptr)
		return kInvalidArgument;
	*pos = static_cast<int64>(m_position);
	return kResultOk;
}

CParamValueQueue::CParamValueQueue(ParamID id, int capacity) : m_id(id)
{
	// Adding points allocates no memory until the capacity is exceeded.
	m_points.reserve(static_cast<std::size_t>(capacity));
}

tresult CParamValueQueue::queryInterface(const char* iid, void** obj)
{
	return answer<IParamValueQueue>(this, iid, obj);
}

tresult CParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
	if (index < 0 || index >= getPointCount())
		return kInvalidArgument;
	sampleOffset = m_points[static_cast<std::size_t>(index)].first;
	value = m_points[static_cast<std::size_t>(index)].second;
	return kResultOk;
}

// Points stay in the order they were added, without sorting or merging, so the caller must add
// them in the order they should be read.
tresult CParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
	index = getPointCount();
	m_points.emplace_back(sampleOffset, value);
	return kResultOk;
}

CParameterChanges::CParameterChanges()
{
	m_queues.reserve(64);
}

CParameterChanges::~CParameterChanges()
{
	clear();
}

tresult CParameterChanges::queryInterface(const char* iid, void** obj)
{
	return answer<IParameterChanges>(this, iid, obj);
}

IParamValueQueue* CParameterChanges::getParameterData(int32 index)
{
	return index >= 0 && index < getParameterCount() ? m_queues[static_cast<std::size_t>(index)] : nullptr;
}

// The list keeps the new queue's initial reference. The returned pointer is borrowed: a caller
// that needs it after clear() must add a reference.
IParamValueQueue* CParameterChanges::addParameterData(const ParamID& id, int32& index)
{
	index = getParameterCount();
	m_queues.push_back(new CParamValueQueue(id));
	return m_queues.back();
}

void CParameterChanges::addQueue(ParamID id, const std::vector<std::pair<int32, double>>& points)
{
	int32 index = 0;
	IParamValueQueue* queue = addParameterData(id, index);
	for (const auto& [offset, value] : points)
		queue->addPoint(offset, value, index);
}

// Gives up only the list's references; a queue that someone else still holds lives on.
void CParameterChanges::clear()
{
	for (CParamValueQueue* queue : m_queues)
		queue->release();
	m_queues.clear();
}

tresult CEventList::queryInterface(const char* iid, void** obj)
{
	return answer<IEventList>(this, iid, obj);
}

tresult CEventList::getEvent(int32 index, Event& e)
{
	if (index < 0 || index >= getEventCount())
		return kInvalidArgument;
	e = m_events[static_cast<std::size_t>(index)];
	return kResultOk;
}

tresult CEventList::addEvent(Event& e)
{
	m_events.push_back(e);
	return kResultOk;
}

tresult CComponentHandler::queryInterface(const char* iid, void** obj)
{
	// Two bases derive from the interface root, so the cast selects the right one. FUnknown itself
	// is left to answer(), which gives it through IComponentHandler each time.
	if (obj != nullptr && IUnitHandler::iid.matches(iid))
	{
		*obj = static_cast<IUnitHandler*>(this);
		addRef();
		return kResultOk;
	}
	return answer<IComponentHandler>(this, iid, obj);
}

// Takes the lock before naming the thread, so the id belongs to the holder. Calls must not nest on
// one thread, since the mutex is not recursive.
CComponentHandler::CHostCall::CHostCall(CComponentHandler& handler) : m_handler(handler)
{
	m_handler.m_hostLock.lock();
	m_handler.m_hostCallThread.store(std::this_thread::get_id());
}

CComponentHandler::CHostCall::~CHostCall()
{
	// Cleared before unlocking; the other way round it could wipe the id just stored by the next
	// holder. A default id matches no running thread.
	m_handler.m_hostCallThread.store(std::thread::id());
	m_handler.m_hostLock.unlock();
}

tresult CComponentHandler::beginEdit(ParamID id)
{
	record("begin " + std::to_string(id));
	return kResultOk;
}

tresult CComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
	char value[32];
	// Four decimals are always written, so a value of 0.5 for parameter 3 is logged as "perform 3
	// 0.5000"; count() needs that exact text.
	std::snprintf(value, sizeof(value), "%.4f", valueNormalized);
	record("perform " + std::to_string(id) + " " + value);
	if (onPerformEdit)
		onPerformEdit(id, valueNormalized);
	return kResultOk;
}

tresult CComponentHandler::endEdit(ParamID id)
{
	record("end " + std::to_string(id));
	return kResultOk;
}

tresult CComponentHandler::restartComponent(int32 flags)
{
	// Must come before try_lock, which is undefined on a std::mutex the thread already owns. This
	// path skips the entered counter, the thread list and onRestart.
	if (m_hostCallThread.load() == std::this_thread::get_id())
	{
		record("restart " + std::to_string(flags) + " inside a host call");
		return kResultOk;
	}
	++m_restartsEntered;
	// Tried rather than timed: ThreadSanitizer does not follow a timed lock.
	std::unique_lock host(m_hostLock, std::defer_lock);
	const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kHostLockWaitSeconds);
	while (!host.try_lock() && std::chrono::steady_clock::now() < giveUp)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	if (!host.owns_lock())
	{
		record("restart " + std::to_string(flags) + " deadlocked on the host lock");
		return kResultFalse;
	}
	{
		// The log mutex is held only for this short step and is free again before onRestart, so
		// the callback may read calls(). The host lock is still held there, so the callback must
		// not open a CHostCall.
		std::lock_guard guard(m_mutex);
		m_restartThreads.push_back(std::this_thread::get_id());
	}
	record("restart " + std::to_string(flags));
	if (onRestart)
		onRestart(flags);
	return kResultOk;
}

tresult CComponentHandler::notifyUnitSelection(UnitID unitId)
{
	record("unit " + std::to_string(unitId));
	return kResultOk;
}

tresult CComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
	record("programs " + std::to_string(listId) + " " + std::to_string(programIndex));
	if (onProgramListChange)
		onProgramListChange(listId, programIndex);
	return kResultOk;
}

std::vector<std::string> CComponentHandler::calls() const
{
	std::lock_guard guard(m_mutex);
	return m_calls;
}

// Compares whole entries: counting "restart 4" leaves out "restart 4 inside a host call".
int CComponentHandler::count(const std::string& call) const
{
	std::lock_guard guard(m_mutex);
	return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
}

// The counter behind restartsEntered() is not reset and keeps running across a clear.
void CComponentHandler::clearCalls()
{
	std::lock_guard guard(m_mutex);
	m_calls.clear();
	m_restartThreads.clear();
}

std::vector<std::thread::id> CComponentHandler::restartThreads() const
{
	std::lock_guard guard(m_mutex);
	return m_restartThreads;
}

void CComponentHandler::record(std::string call)
{
	std::lock_guard guard(m_mutex);
	m_calls.push_back(std::move(call));
}

tresult CAttributeList::queryInterface(const char* iid, void** obj)
{
	return answer<IAttributeList>(this, iid, obj);
}

tresult CAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
	// Sizes under 2 cannot hold a terminator, and the unsigned sizeInBytes / 2 - 1 below would
	// wrap.
	if (id == nullptr || std::strcmp(id, "channel name") != 0 || string == nullptr || sizeInBytes < 2)
		return kResultFalse;
	// The size is in bytes and one unit is kept for the terminator: 8 bytes take at most 3
	// characters, and a longer name is cut.
	const std::size_t units = std::min<std::size_t>(m_channelName.size(), sizeInBytes / 2 - 1);
	std::memcpy(string, m_channelName.data(), units * 2);
	string[units] = 0;
	return kResultOk;
}

} // namespace zem::vst3host
