#pragma once

#include "Core/CUnfairLock.h"

#include <cstdint>

namespace zem {

// Process-wide source of unique 64-bit seeds (noise generators, plug-in instances, the audio
// file writer): every call returns another value, and every run of the process starts
// somewhere else. Any thread may take seeds.
class CSeedSource
{
public:
	constexpr CSeedSource() = default;
	CSeedSource(const CSeedSource&) = delete;
	CSeedSource& operator=(const CSeedSource&) = delete;

	// Start-up, before the pool exists: mixes the time of day and a few addresses into the
	// counter's start. A source used before init starts itself the same way.
	void init();
	// Unload: frees the heap block that gave one of the addresses.
	void release();
	std::uint64_t next();

private:
	void initLocked();

	CUnfairLock m_lock;
	std::uint64_t m_counter = 0;
	void* m_block = nullptr;
	bool m_started = false;
};

extern CSeedSource seedSource;

// The next value of the process-wide seed counter.
inline std::uint64_t nextNoiseSeed()
{
	return seedSource.next();
}

} // namespace zem
