#pragma once

namespace zem {

// Marks the host's audio thread (the engine marks it when processing starts). Writes made on a
// marked thread never wait for a lock: they try, and hand the value on when a lock is held.
class CAudioThread
{
public:
	static bool isCurrent() { return s_isCurrent; }
	static void mark(bool isAudioThread) { s_isCurrent = isAudioThread; }

private:
	static inline thread_local bool s_isCurrent = false;
};

} // namespace zem
