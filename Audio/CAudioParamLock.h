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
	// isReadOnly: the scope only reads the parameter, so it takes the mutexes without an update
	// level, and its end delivers no host edits on the reading thread (one that builds
	// oversampling chains aside must not call the host).
	CAudioParamLock(CAudioParam* param, CAudioParamLock* held, bool isReadOnly = false);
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
	bool isReadOnly = false;
};

} // namespace zem
