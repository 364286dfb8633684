#pragma once

// The host's side of the VST3 interfaces, for a strict test host: every object counts its
// references and the live objects, so a test can prove that the plug-in balanced what it took.
#include "Audio/VST/VSTInterfaces.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zem::vst3host {

namespace vst = zem::vst;

// Host objects alive in this process.
int liveHostObjects();

class CHostCounted
{
public:
	CHostCounted();
	CHostCounted(const CHostCounted&) = delete;
	CHostCounted& operator=(const CHostCounted&) = delete;
	vst::uint32 references() const { return m_references.load(); }

protected:
	virtual ~CHostCounted();
	vst::uint32 addReference() { return ++m_references; }
	vst::uint32 releaseReference();

private:
	std::atomic<vst::uint32> m_references{1};
};

#define ZEM_HOST_COUNTING \
	vst::uint32 addRef() override { return addReference(); } \
	vst::uint32 release() override { return releaseReference(); }

// A UI run loop as Linux hosts offer it: records the descriptors, handlers and timers
// registered with it (holding a reference to each handler meanwhile); the test decides when to
// run it. A loop may refuse descriptors, as some hosts do, or timers.
class CRunLoop final : public vst::IRunLoop, public CHostCounted
{
public:
	CRunLoop() = default;
	CRunLoop(bool acceptsDescriptors, bool acceptsTimers) : m_acceptsDescriptors(acceptsDescriptors), m_acceptsTimers(acceptsTimers) {}
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult registerEventHandler(vst::IEventHandler* handler, int fd) override;
	vst::tresult unregisterEventHandler(vst::IEventHandler* handler) override;
	vst::tresult registerTimer(vst::ITimerHandler* handler, vst::uint64 milliseconds) override;
	vst::tresult unregisterTimer(vst::ITimerHandler* handler) override;

	// Waits up to timeoutMs for a registered descriptor to become readable or a timer to come
	// due and calls its handler, as the host's loop would; false when nothing happened.
	bool dispatchOnce(int timeoutMs);
	int registeredCount() const { return static_cast<int>(m_handlers.size()); }
	int timerCount() const { return static_cast<int>(m_timers.size()); }
	// The period of the first timer, 0 without one.
	vst::uint64 firstTimerPeriod() const { return m_timers.empty() ? 0 : m_timers.front().periodMs; }

protected:
	~CRunLoop() override;

private:
	struct CTimer
	{
		vst::ITimerHandler* handler;
		vst::uint64 periodMs;
		std::int64_t dueMs;
	};
	bool fireDueTimer();

	bool m_acceptsDescriptors = true;
	bool m_acceptsTimers = true;
	std::vector<std::pair<vst::IEventHandler*, int>> m_handlers;
	std::vector<CTimer> m_timers;
};

// The frame a view lives in: answers IRunLoop with the given loop (a reference is kept), and
// records the sizes the view asks for, granting each by calling the view's onSize.
class CPlugFrame final : public vst::IPlugFrame, public CHostCounted
{
public:
	explicit CPlugFrame(CRunLoop* runLoop = nullptr);
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult resizeView(vst::IPlugView* view, vst::ViewRect* newSize) override;

	std::vector<vst::ViewRect> resizes;

protected:
	~CPlugFrame() override;

private:
	CRunLoop* m_runLoop = nullptr;
};

class CHostApplication final : public vst::IHostApplication, public CHostCounted
{
public:
	CHostApplication() = default;
	// Also answers IRunLoop with this loop (a reference is kept).
	explicit CHostApplication(CRunLoop* runLoop);
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult getName(vst::char16* name) override;
	vst::tresult createInstance(char*, char*, void** obj) override;

protected:
	~CHostApplication() override;

private:
	CRunLoop* m_runLoop = nullptr;
};

// A memory stream. Reads can be cut short after a number of bytes, as a misbehaving host would.
class CMemoryStream final : public vst::IBStream, public CHostCounted
{
public:
	CMemoryStream() = default;
	explicit CMemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult read(void* buffer, vst::int32 numBytes, vst::int32* numBytesRead) override;
	vst::tresult write(void* buffer, vst::int32 numBytes, vst::int32* numBytesWritten) override;
	vst::tresult seek(vst::int64 pos, vst::int32 mode, vst::int64* result) override;
	vst::tresult tell(vst::int64* pos) override;

	const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
	void rewind() { m_position = 0; }

private:
	std::vector<std::uint8_t> m_bytes;
	std::size_t m_position = 0;
};

class CParamValueQueue final : public vst::IParamValueQueue, public CHostCounted
{
public:
	explicit CParamValueQueue(vst::ParamID id, int capacity = 256);
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::ParamID getParameterId() override { return m_id; }
	vst::int32 getPointCount() override { return static_cast<vst::int32>(m_points.size()); }
	vst::tresult getPoint(vst::int32 index, vst::int32& sampleOffset, vst::ParamValue& value) override;
	vst::tresult addPoint(vst::int32 sampleOffset, vst::ParamValue value, vst::int32& index) override;

private:
	vst::ParamID m_id;
	std::vector<std::pair<vst::int32, vst::ParamValue>> m_points;
};

// Queues made before processing; the plug-in reads them without the host allocating.
class CParameterChanges final : public vst::IParameterChanges, public CHostCounted
{
public:
	CParameterChanges();
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::int32 getParameterCount() override { return static_cast<vst::int32>(m_queues.size()); }
	vst::IParamValueQueue* getParameterData(vst::int32 index) override;
	vst::IParamValueQueue* addParameterData(const vst::ParamID& id, vst::int32& index) override;

	// A queue of points (offset, value) for a parameter.
	void addQueue(vst::ParamID id, const std::vector<std::pair<vst::int32, double>>& points);
	void clear();

protected:
	~CParameterChanges() override;

private:
	std::vector<CParamValueQueue*> m_queues;
};

class CEventList final : public vst::IEventList, public CHostCounted
{
public:
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::int32 getEventCount() override { return static_cast<vst::int32>(m_events.size()); }
	vst::tresult getEvent(vst::int32 index, vst::Event& e) override;
	vst::tresult addEvent(vst::Event& e) override;

private:
	std::vector<vst::Event> m_events;
};

// Records what the plug-in tells the host, in order ("begin 3", "perform 3 0.5", "end 3",
// "programs 999 -1", "restart 4"), from whatever thread it comes. As Ardour does, the host holds
// a lock of its own through a call into the plug-in (a CHostCall) that its restartComponent takes
// too: a restart from another thread waits until the call returned; one from the calling thread
// inside the call would hang such a host and is recorded as "restart 4 inside a host call". A
// restart that waits kHostLockWaitSeconds for the lock has met a call that waits for it in turn:
// it gives up, recorded as "restart 4 deadlocked on the host lock", so that the test ends.
class CComponentHandler final : public vst::IComponentHandler, public vst::IUnitHandler, public CHostCounted
{
public:
	static constexpr int kHostLockWaitSeconds = 10;

	// The host's call into the plug-in, for as long as this object lives (on the calling thread).
	class CHostCall
	{
	public:
		explicit CHostCall(CComponentHandler& handler);
		~CHostCall();
		CHostCall(const CHostCall&) = delete;
		CHostCall& operator=(const CHostCall&) = delete;

	private:
		CComponentHandler& m_handler;
	};

	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult beginEdit(vst::ParamID id) override;
	vst::tresult performEdit(vst::ParamID id, vst::ParamValue valueNormalized) override;
	vst::tresult endEdit(vst::ParamID id) override;
	vst::tresult restartComponent(vst::int32 flags) override;
	vst::tresult notifyUnitSelection(vst::UnitID unitId) override;
	vst::tresult notifyProgramListChange(vst::ProgramListID listId, vst::int32 programIndex) override;

	// Any thread: a copy of the calls so far, how often one of them came, and forgetting them.
	std::vector<std::string> calls() const;
	int count(const std::string& call) const;
	void clearCalls();
	// Any thread: the threads restartComponent came on, in order.
	std::vector<std::thread::id> restartThreads() const;
	// Any thread: the restartComponent calls that came, counted before they wait for the host's lock.
	int restartsEntered() const { return m_restartsEntered.load(); }

	// What the host does in a restart once it holds its lock (reading values back, as Ardour does),
	// on the restart's thread; set before the plug-in gets the handler.
	std::function<void(vst::int32 flags)> onRestart;
	// What the host reads when it hears of an edit or of a change of a program list (as Ardour
	// reads the program and its name there), on the calling thread, after the call is recorded.
	std::function<void(vst::ParamID id, vst::ParamValue value)> onPerformEdit;
	std::function<void(vst::ProgramListID listId, vst::int32 programIndex)> onProgramListChange;

private:
	void record(std::string call);

	mutable std::mutex m_mutex;
	std::vector<std::string> m_calls;
	std::vector<std::thread::id> m_restartThreads;
	std::atomic<int> m_restartsEntered{0};
	// Held through a CHostCall; the thread holding it.
	std::mutex m_hostLock;
	std::atomic<std::thread::id> m_hostCallThread{};
};

// An attribute list holding the host's track name.
class CAttributeList final : public vst::IAttributeList, public CHostCounted
{
public:
	explicit CAttributeList(std::u16string channelName) : m_channelName(std::move(channelName)) {}
	vst::tresult queryInterface(const char* iid, void** obj) override;
	ZEM_HOST_COUNTING
	vst::tresult setInt(AttrID, vst::int64) override { return vst::kResultFalse; }
	vst::tresult getInt(AttrID, vst::int64&) override { return vst::kResultFalse; }
	vst::tresult setFloat(AttrID, double) override { return vst::kResultFalse; }
	vst::tresult getFloat(AttrID, double&) override { return vst::kResultFalse; }
	vst::tresult setString(AttrID, const vst::TChar*) override { return vst::kResultFalse; }
	vst::tresult getString(AttrID id, vst::TChar* string, vst::uint32 sizeInBytes) override;
	vst::tresult setBinary(AttrID, const void*, vst::uint32) override { return vst::kResultFalse; }
	vst::tresult getBinary(AttrID, const void*&, vst::uint32&) override { return vst::kResultFalse; }

private:
	std::u16string m_channelName;
};

} // namespace zem::vst3host

// The name the tests knew this host by.
namespace zem_test {
namespace vst3host = ::zem::vst3host;
} // namespace zem_test
