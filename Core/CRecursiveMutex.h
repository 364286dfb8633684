#pragma once

#include <mutex>

#include <pthread.h>

namespace zem {

// A recursive mutex whose end the system sees. glibc's std::recursive_mutex is initialised
// statically and its destructor does nothing; for a mutex in a pooled block that is freed and
// carved again for a new object, ThreadSanitizer then takes the new mutex for the old one, and
// the lock orders of two objects that never lived at once look like one cycle. Objects that live
// in pooled memory hold their mutexes as this type.
class CRecursiveMutex : public std::recursive_mutex
{
public:
	CRecursiveMutex() = default;
	~CRecursiveMutex() { pthread_mutex_destroy(native_handle()); }
	CRecursiveMutex(const CRecursiveMutex&) = delete;
	CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;
};

} // namespace zem
