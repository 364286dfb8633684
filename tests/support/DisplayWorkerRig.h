#pragma once

#include "Audio/CAudioThread.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "support/AllocationHook.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace zem_test {

// The spectrum frames' worker (which also runs the level meters' lanes) for the scope.
struct CDisplayWorker
{
	CDisplayWorker() { zem::CModSpectrumFrame::startWorker(); }
	~CDisplayWorker() { zem::CModSpectrumFrame::stopWorker(); }
	CDisplayWorker(const CDisplayWorker&) = delete;
	CDisplayWorker& operator=(const CDisplayWorker&) = delete;
};

// A reader on a thread of its own while it lives: `read` over and over (say, draining the
// collector's queues while another thread publishes).
class CBackgroundReader
{
public:
	explicit CBackgroundReader(std::function<void()> read)
		: m_thread([this, read = std::move(read)] {
			  while (!m_done.load())
			  {
				  read();
				  std::this_thread::yield();
			  }
		  })
	{
	}
	~CBackgroundReader()
	{
		m_done.store(true);
		m_thread.join();
	}
	CBackgroundReader(const CBackgroundReader&) = delete;
	CBackgroundReader& operator=(const CBackgroundReader&) = delete;

private:
	std::atomic<bool> m_done{false};
	std::thread m_thread;
};

// A programme for the displays: sines that glide, with noise, in blocks of changing sizes.
class CGlidingProgramme
{
public:
	std::vector<double> block(std::int32_t b)
	{
		std::vector<double> x(static_cast<std::size_t>(300 + (b * 37) % 400));
		for (double& v : x)
		{
			m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
			const double noise = double(m_seed >> 11) * 0x1.0p-53 - 0.5;
			v = 0.5 * std::sin(0.031 * double(m_n)) + 0.25 * std::sin(1e-5 * double(m_n) * double(m_n)) + 0.05 * noise;
			++m_n;
		}
		return x;
	}

private:
	std::uint64_t m_seed = 1;
	std::int64_t m_n = 0;
};

// Runs `work` as the audio thread; with `audio`, adds its heap calls and mutex waits there unless
// `counts` says no (processing in place may wait for the worker).
inline void runAsAudio(const std::function<void()>& work, CAllocationCounts* audio, bool counts = true)
{
	zem::CAudioThread::mark(true);
	{
		CAllocationScope scope;
		work();
		if (audio != nullptr && counts)
		{
			audio->heapCalls += scope.counts().heapCalls;
			audio->mutexWaits += scope.counts().mutexWaits;
		}
	}
	zem::CAudioThread::mark(false);
}

} // namespace zem_test
