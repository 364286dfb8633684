/*
 * Hands out seeds by counting up under a lock. The counter's start is mixed from the clock and
 * some addresses, in init or in the first call of next, whichever comes first.
 */
#include "Core/CSeedSource.h"

#include <cstdlib>
#include <sys/time.h>

namespace zem {

constinit CSeedSource seedSource;

namespace {

std::uint64_t mix(std::uint64_t x)
{
	x ^= x >> 30;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 27;
	x *= 0x94D049BB133111EBull;
	return x ^ (x >> 31);
}

} // namespace

void CSeedSource::init()
{
	m_lock.lock();
	if (!m_started)
		initLocked();
	m_lock.unlock();
}

// Heap and stack addresses move with address-space randomisation, the time with every run.
void CSeedSource::initLocked()
{
	timeval now{};
	gettimeofday(&now, nullptr);
	// The block is wanted only for its address and is kept until release.
	m_block = std::malloc(1);
	int onStack = 0;
	m_counter = mix((static_cast<std::uint64_t>(now.tv_sec) * 1000003u + static_cast<std::uint64_t>(now.tv_usec))
		^ mix(reinterpret_cast<std::uintptr_t>(m_block)) ^ mix(reinterpret_cast<std::uintptr_t>(this) << 1)
		^ mix(reinterpret_cast<std::uintptr_t>(&onStack) << 2));
	m_started = true;
}

void CSeedSource::release()
{
	m_lock.lock();
	std::free(m_block);
	m_block = nullptr;
	m_lock.unlock();
}

std::uint64_t CSeedSource::next()
{
	m_lock.lock();
	if (!m_started) [[unlikely]]
		initLocked();
	// Plain counting, so a value can repeat only after 2^64 calls.
	const std::uint64_t value = m_counter++;
	m_lock.unlock();
	return value;
}

} // namespace zem
