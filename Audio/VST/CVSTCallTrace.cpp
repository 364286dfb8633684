#include "Audio/VST/CVSTCallTrace.h"

#include "Audio/VST/CVSTTraceFile.h"

#include <pthread.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace zem {

namespace {

constexpr std::uint64_t kCapacity = 1u << 16;
constexpr int kMaxThreads = 64;

const char* const kEventNames[] = {"initialize", "terminate", "setupProcessing", "setActive",
	"setProcessing", "process", "processParameters", "blockLatencyChange", "getLatencySamples", "setParamNormalized",
	"setParamNormalizedDone", "restartComponent", "setState", "parameterPoint", "processMode"};
static_assert(std::size(kEventNames) == CVSTCallTrace::kCount, "a name for every event");

std::atomic<std::uint64_t> g_next{0};
std::atomic<std::uint64_t> g_read{0};
std::atomic<std::uint64_t> g_dropped{0};
std::mutex g_flushMutex;
// Kept for the life of the process, as the ring is: a late flush may still write.
CVSTTraceFile& traceFile()
{
	static auto* const file = new CVSTTraceFile();
	return *file;
}
// The ring once the log has stopped, still reachable.
void* g_stoppedRing = nullptr;
// Threads by the order they first wrote, so that the log names them T0, T1, ...
pthread_t g_threads[kMaxThreads];
int g_threadCount = 0;

std::int64_t nowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int threadNumber(pthread_t thread)
{
	for (int i = 0; i < g_threadCount; ++i)
		if (pthread_equal(g_threads[i], thread) != 0)
			return i;
	if (g_threadCount == kMaxThreads)
		return -1;
	g_threads[g_threadCount] = thread;
	return g_threadCount++;
}

} // namespace

struct CVSTCallTrace::CRecord
{
	std::atomic<std::uint64_t> sequence{0};
	std::int64_t timeNs = 0;
	pthread_t thread{};
	const void* instance = nullptr;
	std::int64_t block = 0;
	std::int64_t a = 0;
	std::int64_t b = 0;
	EEvent event = kInitialize;
};

std::atomic<CVSTCallTrace::CRecord*> CVSTCallTrace::s_ring{nullptr};

void CVSTCallTrace::enableFromEnvironment()
{
	static std::once_flag once;
	std::call_once(once, [] {
		const char* path = std::getenv("ZEM_VST3_TRACE");
		if (path == nullptr || *path == '\0')
			return;
		const char* reason = nullptr;
		if (!traceFile().open(path, CVSTTraceFile::kDefaultCapBytes, reason))
		{
			std::fprintf(stderr, "ZEM_VST3_TRACE: no call log to %s: %s\n", path, reason);
			return;
		}
		// Kept for the life of the process: a late block may still write.
		s_ring.store(new CRecord[kCapacity], std::memory_order_release);
	});
}

// A slot is taken only once the flusher has passed its previous use, so a writer never touches a
// record being read; the sequence number, stored last, publishes it.
void CVSTCallTrace::write(EEvent event, const void* instance, std::int64_t block, std::int64_t a, std::int64_t b)
{
	CRecord* ring = s_ring.load(std::memory_order_acquire);
	std::uint64_t index = g_next.load(std::memory_order_relaxed);
	do
	{
		if (index - g_read.load(std::memory_order_acquire) >= kCapacity)
		{
			g_dropped.fetch_add(1, std::memory_order_relaxed);
			return;
		}
	} while (!g_next.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
	CRecord& record = ring[index % kCapacity];
	record.timeNs = nowNs();
	record.thread = pthread_self();
	record.instance = instance;
	record.block = block;
	record.a = a;
	record.b = b;
	record.event = event;
	record.sequence.store(index + 1, std::memory_order_release);
}

void CVSTCallTrace::flush()
{
	CRecord* ring = s_ring.load(std::memory_order_acquire);
	if (ring == nullptr)
		return;
	const std::unique_lock lock(g_flushMutex, std::try_to_lock);
	if (!lock.owns_lock())
		return;
	std::uint64_t index = g_read.load(std::memory_order_relaxed);
	const std::uint64_t end = g_next.load(std::memory_order_acquire);
	for (; index < end; ++index)
	{
		const CRecord& record = ring[index % kCapacity];
		// A writer still filling its slot: the rest waits for the next flush.
		if (record.sequence.load(std::memory_order_acquire) != index + 1)
			break;
		char line[CVSTTraceFile::kMaxLineBytes];
		const int length = std::snprintf(line, sizeof(line), "%12.6f T%d %p block=%" PRId64 " %s %" PRId64 " %" PRId64,
			static_cast<double>(record.timeNs) * 1e-9, threadNumber(record.thread), record.instance, record.block,
			kEventNames[record.event], record.a, record.b);
		g_read.store(index + 1, std::memory_order_release);
		if (!writeLine(line, length))
			return;
	}
	if (const std::uint64_t dropped = g_dropped.exchange(0, std::memory_order_relaxed); dropped > 0)
	{
		char line[96];
		writeLine(line, std::snprintf(line, sizeof(line), "(%" PRIu64 " records lost: the ring was full)", dropped));
	}
}

// Once the file takes no more, the log is off: records cost the threads nothing from then on
// (the ring stays, for a writer that found the log on just before).
bool CVSTCallTrace::writeLine(const char* line, int length)
{
	if (length > 0 && traceFile().writeLine(line, std::size_t(length) < CVSTTraceFile::kMaxLineBytes ? std::size_t(length) : CVSTTraceFile::kMaxLineBytes - 1))
		return true;
	if (!traceFile().isOpen())
		g_stoppedRing = s_ring.exchange(nullptr, std::memory_order_acq_rel);
	return traceFile().isOpen();
}

} // namespace zem
