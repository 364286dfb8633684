#pragma once

#include "Audio/VST/VSTTypes.h"

#include <atomic>
#include <memory>
#include <pthread.h>

namespace zem {

class CErrorChain;

// Carries the plug-in's own parameter edits to the host on the main thread, whatever thread
// they arise on (a collector batch may end on the audio thread). On the main thread they go
// through at once, after what is pending; elsewhere each parameter's newest value waits in a
// slot and one task posted to the main loop delivers them: no allocation, no lock.
class CVSTHostEditQueue
{
public:
	// Who delivers, on the main thread.
	class CSink
	{
	public:
		virtual ~CSink() = default;
		virtual void deliverPerform(vst::int32 index, double normalized) = 0;
		virtual void deliverBegin(vst::int32 index) = 0;
		virtual void deliverEnd(vst::int32 index) = 0;
		virtual void deliverProgramChange() = 0;
	};

	explicit CVSTHostEditQueue(CSink& sink) : m_sink(sink) {}
	// Main thread: posted work of this queue does not run any more.
	~CVSTHostEditQueue();
	CVSTHostEditQueue(const CVSTHostEditQueue&) = delete;
	CVSTHostEditQueue& operator=(const CVSTHostEditQueue&) = delete;

	// Main thread: one slot per host parameter; the calling thread is the main thread. A host's
	// audio thread may ask isMainThread meanwhile (after every block).
	void setUp(vst::int32 parameterCount);

	// Any thread.
	void perform(vst::int32 index, double normalized);
	void begin(vst::int32 index);
	void end(vst::int32 index);
	void programChanged();

	// Main thread: delivers the pending values.
	void flush();
	// Any thread.
	bool isMainThread() const
	{
		return m_hasMainThread.load(std::memory_order_acquire) &&
			pthread_equal(pthread_self(), m_mainThread.load(std::memory_order_relaxed)) != 0;
	}

private:
	enum : std::uint64_t { kFlush = 0, kBegin = 1, kEnd = 2, kProgram = 3 };

	struct CSlot
	{
		std::atomic<double> value{0.0};
		std::atomic<bool> pending{false};
	};

	bool post(std::uint64_t kind, vst::int32 index);
	static CErrorChain* onPosted(void* context, std::uint64_t value);

	CSink& m_sink;
	std::unique_ptr<CSlot[]> m_slots;
	vst::int32 m_slotCount = 0;
	std::atomic<bool> m_flushPosted{false};
	std::atomic<pthread_t> m_mainThread{};
	std::atomic<bool> m_hasMainThread{false};
};

} // namespace zem
