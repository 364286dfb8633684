/*
 * Makes FFTW's planners thread-safe once per process and reports when that is done.
 */
#include "Audio/CFFTKit.h"

#include <atomic>
#include <fftw3.h>
#include <mutex>

namespace zem {

namespace {

constinit std::once_flag initOnce;
constinit std::atomic<bool> initialised{false};

} // namespace

void CFFTKit::init()
{
	std::call_once(initOnce, [] {
		fftw_make_planner_thread_safe();
		fftwf_make_planner_thread_safe();
		// Set last with release, so a reader seeing true also sees both calls finished.
		initialised.store(true, std::memory_order_release);
	});
}

bool CFFTKit::isInitialised()
{
	return initialised.load(std::memory_order_acquire);
}

} // namespace zem
