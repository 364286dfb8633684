#pragma once

#include <cstdint>

namespace zem {

// Process-wide source of unique 64-bit seeds for noise generators: every call returns another
// value, and every run of the process starts somewhere else.
class CSeedSource
{
public:
	static std::uint64_t next();
};

// The next value of the process-wide noise seed counter.
inline std::uint64_t nextNoiseSeed()
{
	return CSeedSource::next();
}

} // namespace zem
