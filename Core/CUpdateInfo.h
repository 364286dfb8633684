#pragma once

#include <cstdint>

namespace zem {

// What a notifier hands to its listeners. Notifier kinds append fields of their own; the
// notifier itself reads only `key`.
struct CUpdateInfo
{
	// The object that caused the update, or null; a listener compares it with itself to skip
	// its own changes.
	const void* sender = nullptr;
	std::int64_t key = 0;
};

} // namespace zem
