#pragma once

namespace zem {

class CNativeWindow;

// The window that receives typed keys, one per process (null: keys stay with the host). The
// setter may run while the mutex is held by the same thread (a focus change inside a focus
// handler); readers copy the pointer and use it after the lock is gone. Main thread in
// practice; guarded for any thread.
class CKeyOwner
{
public:
	static CNativeWindow* get();
	static void set(CNativeWindow* window);
	// Clears the record only when that window holds it (a window losing focus or closing).
	static void release(CNativeWindow* window);
};

} // namespace zem
