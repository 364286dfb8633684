#pragma once

#include <cstdint>

namespace zem {

class CErrorChain;

// A stream whose position can be queried and moved; a virtual base of the positioned input and
// output streams, so a file object that reads and writes has one position.
class CPosStream
{
public:
	virtual ~CPosStream() = default;

	[[nodiscard]] virtual CErrorChain* getPosition(std::int64_t* position) = 0;
	[[nodiscard]] virtual CErrorChain* setPosition(std::int64_t position) = 0;
	[[nodiscard]] virtual CErrorChain* getSize(std::int64_t* size) = 0;

	// For callers that index memory with int: fails at 2 GB or more, and on negative values.
	[[nodiscard]] CErrorChain* getPositionInt(int* position);
	[[nodiscard]] CErrorChain* getSizeInt(int* size);
};

} // namespace zem
