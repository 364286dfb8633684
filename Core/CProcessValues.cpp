/*
 * Holds the start time, the processor count and the build-information map of the process, with the
 * functions that fill them. Times come from one raw clock, so differences between them are
 * meaningful. The parser cuts a text at semicolons and hands each non-empty item to parseItem.
 */
#include "Core/CProcessValues.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

namespace zem {

// constinit gives both values before any dynamic initialisation runs, so other modules'
// constructors can read them.
constinit std::uint64_t startTimeNs = 0;
constinit std::int32_t processorCount = 1;

CBuildInfoMap& buildInfoMap()
{
	static CBuildInfoMap map;
	return map;
}

std::uint64_t rawMonotonicNs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC_RAW, &now);
	return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

double secondsSinceStart()
{
	// Subtracted as integers first, which keeps the nanoseconds exact until the conversion.
	return static_cast<double>(rawMonotonicNs() - startTimeNs) * 1e-9;
}

void initStartTime()
{
	startTimeNs = rawMonotonicNs();
}

void initProcessorCount()
{
	const long count = sysconf(_SC_NPROCESSORS_ONLN);
	// sysconf returns -1 on failure, which falls back to 1.
	processorCount = count > 0 ? static_cast<std::int32_t>(count) : 1;
}

namespace {

CString piece(const char* begin, const char* end)
{
	CString text;
	const int length = static_cast<int>(end - begin);
	std::memcpy(text.setLength(length, false), begin, static_cast<std::size_t>(length));
	return text;
}

void parseItem(CBuildInfoMap& target, const char* begin, const char* end)
{
	// The search stops at the item's end, so an '=' of the next item is not found. "a=b=c" stores
	// b under a.
	const char* firstEqual = static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
	if (firstEqual == nullptr)
	{
		target.findOrInsert(piece(begin, end))->value = CString();
		return;
	}
	const char* valueEnd = static_cast<const char*>(
		std::memchr(firstEqual + 1, '=', static_cast<std::size_t>(end - firstEqual - 1)));
	if (valueEnd == nullptr)
		valueEnd = end;
	target.findOrInsert(piece(begin, firstEqual))->value = piece(firstEqual + 1, valueEnd);
}

} // namespace

void parseBuildInfo(CBuildInfoMap& target, const char* text)
{
	target.clear();
	if (text == nullptr)
		return;
	const char* begin = text;
	while (*begin != 0)
	{
		const char* end = std::strchr(begin, ';');
		if (end == nullptr)
			end = begin + std::strlen(begin);
		if (end > begin)
			parseItem(target, begin, end);
		// Without a semicolon, begin lands on the final zero and the loop ends.
		begin = *end == ';' ? end + 1 : end;
	}
}

} // namespace zem
