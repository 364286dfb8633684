/*
 * Narrows the 64-bit position and size of a stream to int, failing where the value does not fit.
 * The caller's variable is written on success only.
 */
#include "Core/CPosStream.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CPosStream");

namespace {

// Any bit at or above bit 31: 2 GB or more, or negative.
bool fitsInt(std::int64_t value)
{
	// The cast turns a negative value into a huge one, so one shift tests both ends: 2147483647
	// gives 0 and fits, 2147483648 gives 1 and does not.
	return (static_cast<std::uint64_t>(value) >> 31) == 0;
}

} // namespace

CErrorChain* CPosStream::getPositionInt(int* position)
{
	std::int64_t value = 0;
	if (CErrorChain* error = getPosition(&value))
		return ZEM_PASS_UP(error);
	if (!fitsInt(value))
		return ZEM_ERROR(nullptr, "@zemstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.");
	*position = static_cast<int>(value);
	return nullptr;
}

CErrorChain* CPosStream::getSizeInt(int* size)
{
	std::int64_t value = 0;
	if (CErrorChain* error = getSize(&value))
		return ZEM_PASS_UP(error);
	if (!fitsInt(value))
		return ZEM_ERROR(nullptr, "@zemstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
	*size = static_cast<int>(value);
	return nullptr;
}

} // namespace zem
