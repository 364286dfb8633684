#pragma once

#include <mutex>

namespace zem {

class CAudioParam;

// The scope in which one parameter is locked: an update level of the collector, then the
// parameter's recursive mutex; released in the reverse order, and host edits queued meanwhile
// are delivered when the outermost level ends. A parameter of a filter network takes the
// network's mutex before its own. Given an enclosing lock of the same parameter, a
// scope neither locks nor unlocks.
class CAudioParamLock
{
public:
	CAudioParamLock(CAudioParam* param, CAudioParamLock* held);
	~CAudioParamLock();
	CAudioParamLock(const CAudioParamLock&) = delete;

	// The outermost scope of held when it holds param's filter network mutex: that scope then
	// covers param too (every locker of a network member takes the network mutex first), so
	// members are never locked against each other in changing orders. Null otherwise.
	static CAudioParamLock* coveringLock(CAudioParamLock* held, const CAudioParam* param);
	CAudioParamLock& operator=(const CAudioParamLock&) = delete;

	CAudioParam* param;
	// The outermost scope holding the lock; null when this scope took it.
	CAudioParamLock* enclosing;
	// The filter network mutex this scope took before the parameter's, or null.
	std::recursive_mutex* networkMutex = nullptr;
};

} // namespace zem
