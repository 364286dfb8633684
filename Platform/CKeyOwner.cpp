/*
 * Keeps one process-wide window pointer, not owned, behind a recursive mutex. The record is
 * created on first use, and release compares and clears under one lock, so an owner set in between
 * is not lost.
 */
#include "Platform/CKeyOwner.h"

#include <mutex>

namespace zem {

namespace {

struct CKeyOwnerRecord
{
	std::recursive_mutex mutex;
	CNativeWindow* owner = nullptr;
};

CKeyOwnerRecord& record()
{
	static CKeyOwnerRecord keyOwner;
	return keyOwner;
}

} // namespace

CNativeWindow* CKeyOwner::get()
{
	std::lock_guard<std::recursive_mutex> guard(record().mutex);
	return record().owner;
}

void CKeyOwner::set(CNativeWindow* window)
{
	std::lock_guard<std::recursive_mutex> guard(record().mutex);
	record().owner = window;
}

void CKeyOwner::release(CNativeWindow* window)
{
	std::lock_guard<std::recursive_mutex> guard(record().mutex);
	if (record().owner == window)
		record().owner = nullptr;
}

} // namespace zem
