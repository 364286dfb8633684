#include "Core/CSeedSource.h"

#include "Core/CUnfairLock.h"

#include <sys/time.h>

namespace zem {

namespace {

std::uint64_t mix(std::uint64_t x)
{
	x ^= x >> 30;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 27;
	x *= 0x94D049BB133111EBull;
	return x ^ (x >> 31);
}

struct CSeedState
{
	CSeedState()
	{
		timeval now{};
		gettimeofday(&now, nullptr);
		int onStack = 0;
		counter = mix((static_cast<std::uint64_t>(now.tv_sec) * 1000003u + static_cast<std::uint64_t>(now.tv_usec))
			^ mix(reinterpret_cast<std::uintptr_t>(this)) ^ mix(reinterpret_cast<std::uintptr_t>(&onStack) << 1));
	}

	CUnfairLock lock;
	std::uint64_t counter = 0;
};

CSeedState& seedState()
{
	static CSeedState state;
	return state;
}

} // namespace

std::uint64_t CSeedSource::next()
{
	CSeedState& state = seedState();
	state.lock.lock();
	const std::uint64_t value = state.counter++;
	state.lock.unlock();
	return value;
}

} // namespace zem
